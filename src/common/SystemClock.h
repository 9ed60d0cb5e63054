#pragma once

#include "common/Clock.h"

#include <QElapsedTimer>

class SystemClock : public Clock
{
public:
    SystemClock();
    uint32_t tickCount() override;
    QTime timeOfDay() override;
    void sleepMs(int ms) override;

private:
    QElapsedTimer m_timer;
};
