#!/usr/bin/env python3
"""Fails when two folders under src/ include each other, directly or through a chain.

A folder is the directory of a source file relative to src/; an include names the
folder of the header it pulls in (project headers are included by their path from
src/, e.g. "core/AppSettings.h"). Generated form headers (ui_*.h) are ignored.
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# Folders whose allowed includes are fixed beyond the no-cycle rule: what
# they may include and nothing else.
ALLOWED = {
    "remote": {"core", "common", "log", "history"},
}


def folder_graph(src: Path):
    graph = {}
    for path in src.rglob("*"):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        here = path.parent.relative_to(src).as_posix()
        for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if name.startswith("ui_") or "/" not in name:
                continue
            if not (src / name).is_file():
                continue
            there = Path(name).parent.as_posix()
            if there != here:
                graph.setdefault(here, set()).add(there)
    return graph


def find_cycle(graph):
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    src = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "src")
    graph = folder_graph(src)
    cycle = find_cycle(graph)
    if cycle:
        print("folders include each other: " + " -> ".join(cycle))
        return 1
    for node, allowed in ALLOWED.items():
        extra = graph.get(node, set()) - allowed
        if extra:
            print(f"{node} may include only {', '.join(sorted(allowed))}; it includes {', '.join(sorted(extra))}")
            return 1
    for node in sorted(graph):
        print(f"{node} -> {', '.join(sorted(graph[node]))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
