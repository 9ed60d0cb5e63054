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

QDateTime Clock::localNow()
{
    Clock &clock = instance();
    const QDate before = clock.today();
    const QTime time = clock.timeOfDay();
    const QDate after = clock.today();
    // The date changed between the readings: a time late in the evening was
    // read before midnight, an early one after it.
    const QDate date = before == after || time.hour() < 12 ? after : before;
    return QDateTime(date, time);
}
