#pragma once

#include "support/FakeClock.h"

// A fake clock that raises the stop request once it reaches `at`, as a mode's
// Pause would while something is playing.
class StoppingClock : public FakeClock
{
public:
    explicit StoppingClock(uint32_t at) : m_at(at) {}
    void sleepMs(int ms) override;

private:
    uint32_t m_at;
};
