/*
 * Counts wrong pairing codes in a sliding window of ticks and keeps one timed lock.
 * lockedForSeconds lifts an expired lock lazily and clears the count, and wrong drops codes older
 * than the window before counting.
 */
#include "remote/RemoteLockout.h"

#include "common/Clock.h"

int RemoteLockout::lockedForSeconds()
{
    if (!m_locked)
        return 0;
    const uint32_t passed = Clock::elapsed(m_lockedAt, Clock::instance().tickCount());
    if (passed >= kLockMs) {
        m_locked = false;
        m_wrongTicks.clear();
        return 0;
    }
    // Rounded up, so 1 ms left reports 1 s and a lock never reports 0 while it holds.
    return int((kLockMs - passed + 999) / 1000);
}

bool RemoteLockout::wrong()
{
    const uint32_t now = Clock::instance().tickCount();
    while (!m_wrongTicks.isEmpty() && Clock::elapsed(m_wrongTicks.first(), now) >= kWindowMs)
        m_wrongTicks.removeFirst();
    m_wrongTicks << now;
    if (m_locked || m_wrongTicks.size() < kMaxWrong)
        return false;
    m_locked = true;
    m_lockedAt = now;
    return true;
}
