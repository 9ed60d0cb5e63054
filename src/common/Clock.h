#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstdint>

// Time as the program sees it. Everything that depends on time asks the
// process-wide clock, so tests can install a fake one and run a whole day's
// schedule without sleeping.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start, wrapping modulo 2^32 like a tick
    // counter; compare two readings only by their unsigned difference.
    virtual uint32_t tickCount() = 0;
    // Local time of day.
    virtual QTime timeOfDay() = 0;
    // Local date. A fake clock moves it on when its time of day passes midnight.
    virtual QDate today() { return QDate::currentDate(); }
    // Lets time pass: a real clock sleeps, a fake one moves on.
    virtual void sleepMs(int ms) = 0;

    // The process-wide clock (a SystemClock unless a test installed another).
    static Clock &instance();
    // Installs `clock` (not owned); nullptr restores the system clock.
    static void setInstance(Clock *clock);

    // The local date and time of day of the process-wide clock, read so that
    // the two agree even when midnight falls between the two readings.
    static QDateTime localNow();

    // Milliseconds from `since` to `now`, correct across the 2^32 wrap.
    static uint32_t elapsed(uint32_t since, uint32_t now) { return now - since; }
};
