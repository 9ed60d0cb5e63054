#pragma once

#include "support/FakeClock.h"

class StopRequest;

// A fake clock that raises `stop` once it reaches `at`, as a mode's Pause
// would while something is playing.
class StoppingClock : public FakeClock
{
public:
    StoppingClock(uint32_t at, StopRequest &stop) : m_at(at), m_stop(stop) {}
    void sleepMs(int ms) override;

private:
    uint32_t m_at;
    StopRequest &m_stop;
};
