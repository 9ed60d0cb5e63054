#include "common/SystemClock.h"

#include <QThread>

SystemClock::SystemClock()
{
    m_timer.start();
}

uint32_t SystemClock::tickCount()
{
    // A monotonic source, truncated to 32 bits like a tick counter.
    return uint32_t(m_timer.elapsed());
}

QTime SystemClock::timeOfDay()
{
    return QTime::currentTime();
}

void SystemClock::sleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}
