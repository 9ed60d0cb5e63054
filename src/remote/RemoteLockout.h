#pragma once

#include <QList>

#include <cstdint>

// Guards the pairing code against guessing: five wrong codes within a minute
// lock pairing for ten minutes, for every phone at once (a guesser with many
// addresses gains nothing). Time comes from the process-wide clock.
class RemoteLockout
{
public:
    static constexpr int kMaxWrong = 5;
    static constexpr uint32_t kWindowMs = 60 * 1000;
    static constexpr uint32_t kLockMs = 10 * 60 * 1000;

    // Seconds until pairing is allowed again; 0 when it is allowed now.
    int lockedForSeconds();
    // Counts a wrong code; true when this one locked pairing.
    bool wrong();

private:
    QList<uint32_t> m_wrongTicks; // within the last window
    bool m_locked = false;
    uint32_t m_lockedAt = 0;
};
