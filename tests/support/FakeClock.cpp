#include "support/FakeClock.h"

FakeClock::FakeClock(QTime start, uint32_t startTicks)
    : m_ticks(startTicks), m_msOfDay(start.msecsSinceStartOfDay())
{
    Clock::setInstance(this);
}

FakeClock::~FakeClock()
{
    Clock::setInstance(nullptr);
}

uint32_t FakeClock::tickCount()
{
    QMutexLocker lock(&m_lock);
    return m_ticks;
}

QTime FakeClock::timeOfDay()
{
    QMutexLocker lock(&m_lock);
    return QTime::fromMSecsSinceStartOfDay(m_msOfDay);
}

QDate FakeClock::today()
{
    QMutexLocker lock(&m_lock);
    return m_date;
}

void FakeClock::setDate(QDate date)
{
    QMutexLocker lock(&m_lock);
    m_date = date;
}

void FakeClock::sleepMs(int ms)
{
    advance(ms > 0 ? ms : 0);
}

void FakeClock::advance(int ms)
{
    QMutexLocker lock(&m_lock);
    m_ticks += uint32_t(ms);
    const qint64 msOfDay = qint64(m_msOfDay) + ms;
    m_date = m_date.addDays(msOfDay / 86400000);
    m_msOfDay = int(msOfDay % 86400000);
}

void FakeClock::setTimeOfDay(QTime time)
{
    QMutexLocker lock(&m_lock);
    m_msOfDay = time.msecsSinceStartOfDay();
}

void FakeClock::setTickCount(uint32_t ticks)
{
    QMutexLocker lock(&m_lock);
    m_ticks = ticks;
}
