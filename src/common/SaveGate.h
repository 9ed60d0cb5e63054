#pragma once

#include <atomic>

// Closed by a restore (or an import of old data) just before the program
// restarts on the new files: from then on nothing writes a list, so the
// restored files survive the pending saves and the shutdown. It never opens
// again; the restarted program has a gate of its own.
class SaveGate
{
public:
    SaveGate() = default;
    SaveGate(const SaveGate &) = delete;
    SaveGate &operator=(const SaveGate &) = delete;

    void hold() { m_held = true; }
    bool held() const { return m_held.load(); }

private:
    std::atomic<bool> m_held{false};
};
