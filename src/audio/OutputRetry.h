#pragma once

#include <cstdint>

// When an audio user tries its lost sound output again, and which failures
// the log hears about. An outage begins with the first failure after the
// output last worked and ends with the next success; attempts inside it are
// spaced by a delay that doubles from kFirstDelayMs up to kMaxDelayMs, so a
// day without a server costs a connection attempt every few seconds, and a
// server that comes back is used again within kMaxDelayMs. Times are tick
// counts (Clock::tickCount()), compared across the 2^32 wrap.
class OutputRetry
{
public:
    static constexpr uint32_t kFirstDelayMs = 250;
    static constexpr uint32_t kMaxDelayMs = 1000;

    // An attempt failed at `now`, or a working output was lost. True for the
    // first failure of an outage: the one to log.
    bool failed(uint32_t now);
    // The output works at `now`. True when this ends an outage: the moment to
    // log that sound is back.
    bool succeeded(uint32_t now);
    // Whether an attempt is due at `now`: always outside an outage, inside one
    // once the delay since the last failure has passed.
    bool mayTry(uint32_t now) const;
    bool inOutage() const { return m_inOutage; }
    // How long the current (or the last) outage has lasted at `now`.
    uint32_t outageMs(uint32_t now) const;

private:
    bool m_inOutage = false;
    uint32_t m_outageStart = 0;
    uint32_t m_lastFailure = 0;
    uint32_t m_outageEnd = 0;
    uint32_t m_delay = 0;
};
