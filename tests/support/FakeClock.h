#pragma once

#include "common/Clock.h"

#include <QMutex>

// A clock that moves only when told to: sleepMs() and advance() add to both the
// tick count and the time of day, so a test runs a schedule without waiting.
// Passing midnight moves the date on by a day (the date starts on kStartDate,
// a Wednesday, unless a test sets another).
// Installs itself as the process-wide clock for its lifetime.
class FakeClock : public Clock
{
public:
    explicit FakeClock(QTime start = QTime(8, 0), uint32_t startTicks = 0);
    ~FakeClock() override;

    uint32_t tickCount() override;
    QTime timeOfDay() override;
    QDate today() override;
    void sleepMs(int ms) override;

    void advance(int ms);
    void setTimeOfDay(QTime time);
    void setTickCount(uint32_t ticks);
    void setDate(QDate date);

    static inline const QDate kStartDate{2025, 6, 4};

private:
    mutable QMutex m_lock;
    uint32_t m_ticks;
    int m_msOfDay;
    QDate m_date = kStartDate;
};
