#pragma once

#include <cstdint>

// When to ask the cloud voice again after it failed. A hanging network costs
// the cloud tool's whole time limit for every item, so once the cloud has
// failed, items go to the local voice at once while a probe in the background
// asks the cloud now and then: after kFirstWaitMs, then twice as long after
// every probe that fails, up to kLongestWaitMs. Times are tick counts of
// Clock::instance(). Used by one thread.
class CloudBackoff
{
public:
    static constexpr uint32_t kFirstWaitMs = 30 * 1000;
    static constexpr uint32_t kLongestWaitMs = 10 * 60 * 1000;

    // Whether the cloud is taken for down: items skip it.
    bool isDown() const { return m_down; }
    // Whether a probe is due at `now` (never while the cloud is up).
    bool probeDue(uint32_t now) const;
    // Milliseconds from `now` until the next probe is due; 0 when due or up.
    uint32_t msUntilProbe(uint32_t now) const;

    // The cloud failed at `now` (an item or a probe): the next probe waits
    // the first wait after an item, twice the last wait after a probe.
    void failed(uint32_t now);
    // The cloud answered: it is asked for every item again.
    void succeeded();

    // The first wait (0 restores kFirstWaitMs). For tests on the real clock.
    static void setFirstWaitMs(uint32_t ms);
    static uint32_t firstWaitMs();

private:
    bool m_down = false;
    uint32_t m_since = 0; // when the current wait began
    uint32_t m_waitMs = 0;
};
