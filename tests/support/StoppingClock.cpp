#include "support/StoppingClock.h"

#include "common/Globals.h"

void StoppingClock::sleepMs(int ms)
{
    FakeClock::sleepMs(ms);
    if (tickCount() >= m_at)
        g_stopPlay = true;
}
