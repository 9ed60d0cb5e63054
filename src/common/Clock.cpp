#include "common/Clock.h"

#include "common/SystemClock.h"

#include <atomic>

namespace {
std::atomic<Clock *> g_clock{nullptr};
}

Clock &Clock::instance()
{
    if (Clock *clock = g_clock.load())
        return *clock;
    static SystemClock systemClock;
    return systemClock;
}

void Clock::setInstance(Clock *clock)
{
    g_clock.store(clock);
}
