#include "core/DayWatch.h"

#include "common/Clock.h"

DayWatch::DayWatch(QObject *parent) : QObject(parent), m_day(Clock::localNow().date()) {}

bool DayWatch::check()
{
    const QDate today = Clock::localNow().date();
    if (today == m_day)
        return false;
    // Set before the signal: whoever starts the new day may check again.
    m_day = today;
    emit newDay(today);
    return true;
}
