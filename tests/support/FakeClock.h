#pragma once

#include "common/Clock.h"

#include <QMutex>

// A clock that moves only when told to: sleepMs() and advance() add to both the
// tick count and the time of day, so a test runs a schedule without waiting.
// Installs itself as the process-wide clock for its lifetime.
class FakeClock : public Clock
{
public:
    explicit FakeClock(QTime start = QTime(8, 0), uint32_t startTicks = 0);
    ~FakeClock() override;

    uint32_t tickCount() override;
    QTime timeOfDay() override;
    void sleepMs(int ms) override;

    void advance(int ms);
    void setTimeOfDay(QTime time);
    void setTickCount(uint32_t ticks);

private:
    mutable QMutex m_lock;
    uint32_t m_ticks;
    int m_msOfDay;
};
