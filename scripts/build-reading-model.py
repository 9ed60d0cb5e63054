#!/usr/bin/env python3
"""Converts the polyphone model in data/g2pm (the g2pM BiLSTM, Apache-2.0) into
the compact file that the Mandarin reading front end maps at run time.

Usage: build-reading-model.py <data/g2pm> <json folder of @pinyin-pro/data>
                              <output file> [<pinyin-pro module folder> <node>]

Each character's own readings (the model's scores are compared among these
only) come from the phrase data (every reading the character has in a word)
and, when the npm package pinyin-pro (MIT) and Node.js are there, from its
character table, which also lists the rare readings.

Output (little-endian, 4-byte aligned, used in place):
  "OSTRG2PM" u32 version=2 u32 vocab u32 embed u32 hidden u32 fc u32 classes
  u32 chars u32 candidateIds u32 0 u32 0              (header: 48 bytes)
  f32 embedding[vocab][embed]
  per direction (forward, then backward):
    f32 weightIh[4*hidden][embed] f32 weightHh[4*hidden][hidden]
    f32 bias[4*hidden]                                 (the two biases added)
  f32 fc1[fc][2*hidden] f32 fc1Bias[fc] f32 fc2[classes][fc] f32 fc2Bias[classes]
  chars x [u32 codepoint u32 vocabIndex u32 candidateOffset u32 candidateCount]
                                                       sorted by codepoint; bit 31 of
                                                       the count: the network was
                                                       trained on this character
                                                       (listed in trained-chars.txt)
  candidateIds x u16 (padded to 4 bytes)              class indexes
  classes x [u8 length, ASCII]                        "xing2", "lv4"
"""
import json
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from importlib import import_module  # noqa: E402

toned = import_module("build-reading-dict").toned


def read_lines(path):
    with open(path, encoding="utf-8", newline="\n") as f:
        text = f.read()
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def tensor(blob, spec, name):
    for t in spec["tensors"]:
        if t["name"] == name:
            count = 1
            for d in t["shape"]:
                count *= d
            data = blob[t["offset"]:t["offset"] + 4 * count]
            if len(data) != 4 * count:
                sys.exit("weights file too short for " + name)
            return t["shape"], data
    sys.exit("tensor missing: " + name)


def add_floats(a, b):
    n = len(a) // 4
    x = struct.unpack("<%df" % n, a)
    y = struct.unpack("<%df" % n, b)
    return struct.pack("<%df" % n, *(p + q for p, q in zip(x, y)))


def node_readings(module_dir, node, chars):
    """Every reading pinyin-pro lists for each character, or {} without it."""
    if not module_dir or not node or not os.path.isdir(module_dir):
        return {}
    script = r"""
const p = require(process.argv[1]);
const chars = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const out = {};
for (const c of chars) {
  const r = p.polyphonic(c, {type: 'array', toneType: 'num'})[0];
  if (r && r.length) out[c] = r;
}
process.stdout.write(JSON.stringify(out));
"""
    try:
        result = subprocess.run([node, "-e", script, module_dir], input=json.dumps(chars),
                                capture_output=True, text=True, check=True, timeout=120)
    except (OSError, subprocess.SubprocessError) as e:
        print("pinyin-pro not usable (%s): readings from the phrase data only" % e, file=sys.stderr)
        return {}
    out = {}
    for c, readings in json.loads(result.stdout).items():
        syllables = []
        for r in readings:
            r = r.replace("ü", "v")
            if r.endswith("0"):
                r = r[:-1] + "5"
            elif not r[-1:].isdigit():
                r += "5"
            syllables.append(r)
        out[c] = syllables
    return out


def main():
    model_dir, phrase_dir, out = sys.argv[1], sys.argv[2], sys.argv[3]
    module_dir = sys.argv[4] if len(sys.argv) > 4 else ""
    node = sys.argv[5] if len(sys.argv) > 5 else ""

    with open(os.path.join(model_dir, "weights.json"), encoding="utf-8") as f:
        spec = json.load(f)
    with open(os.path.join(model_dir, "weights.f32"), "rb") as f:
        blob = f.read()
    if len(blob) != spec["bytes"]:
        sys.exit("weights.f32 does not have the size weights.json gives")
    vocab = read_lines(os.path.join(model_dir, "chars.txt"))
    classes = [c.replace("u:", "v") for c in read_lines(os.path.join(model_dir, "classes.txt"))]

    (v, e), embedding = tensor(blob, spec, "embedding.weight")
    (gates, e2), _ = tensor(blob, spec, "lstm.weight_ih_l0")
    hidden = gates // 4
    (fc, two_h), fc1 = tensor(blob, spec, "logit_layer.0.weight")
    (c, fc_), fc2 = tensor(blob, spec, "logit_layer.2.weight")
    if v != len(vocab) or c != len(classes) or e2 != e or two_h != 2 * hidden or fc_ != fc:
        sys.exit("the tensors' shapes do not fit the vocabulary and the readings")

    parts = [embedding]
    for suffix in ("", "_reverse"):
        parts.append(tensor(blob, spec, "lstm.weight_ih_l0" + suffix)[1])
        parts.append(tensor(blob, spec, "lstm.weight_hh_l0" + suffix)[1])
        parts.append(add_floats(tensor(blob, spec, "lstm.bias_ih_l0" + suffix)[1],
                                tensor(blob, spec, "lstm.bias_hh_l0" + suffix)[1]))
    parts.append(fc1)
    parts.append(tensor(blob, spec, "logit_layer.0.bias")[1])
    parts.append(fc2)
    parts.append(tensor(blob, spec, "logit_layer.2.bias")[1])

    # Each character's readings, from the phrase data and pinyin-pro.
    class_ids = {name: i for i, name in enumerate(classes)}
    own = {}
    with open(os.path.join(phrase_dir, "complete.json"), encoding="utf-8") as f:
        complete = json.load(f)
    for word, (pinyin, _) in complete.items():
        syllables = [toned(s) for s in pinyin.split()]
        if len(syllables) != len(word) or any(s is None for s in syllables):
            continue
        for ch, syl in zip(word, syllables):
            # 一 and 不 change their tone by sandhi, not by reading.
            if ch == "一" or (ch == "不" and syl == "bu2"):
                continue
            own.setdefault(ch, [])
            if syl not in own[ch]:
                own[ch].append(syl)
    single = [ch for ch in vocab[4:] if len(ch) == 1]
    for ch, readings in node_readings(module_dir, node, single).items():
        if ch in ("一", "不"):
            continue
        own.setdefault(ch, [])
        for r in readings:
            if r not in own[ch]:
                own[ch].append(r)

    index = {}
    for i, ch in enumerate(vocab):
        if i >= 4 and len(ch) == 1 and ch not in index:
            index[ch] = i
    for ch in own:
        if len(ch) == 1 and ch not in index:
            index[ch] = 1  # read as <UNK>, still with its readings
    # The network learnt to tell readings apart only for the characters it was
    # trained on; for the others its scores say nothing.
    trained_path = os.path.join(model_dir, "trained-chars.txt")
    trained = set(read_lines(trained_path)) if os.path.exists(trained_path) else set(index)
    records = []
    candidates = []
    for ch in sorted(index, key=ord):
        ids = sorted({class_ids[r] for r in own.get(ch, []) if r in class_ids})
        flag = 0x80000000 if ch in trained else 0
        records.append(struct.pack("<IIII", ord(ch), index[ch], len(candidates), len(ids) | flag))
        candidates.extend(ids)

    header = b"OSTRG2PM" + struct.pack("<10I", 2, v, e, hidden, fc, c, len(records), len(candidates), 0, 0)
    body = b"".join(parts) + b"".join(records) + struct.pack("<%dH" % len(candidates), *candidates)
    if len(candidates) % 2:
        body += b"\0\0"
    names = b"".join(struct.pack("<B", len(n)) + n.encode("ascii") for n in classes)
    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(header + body + names)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
