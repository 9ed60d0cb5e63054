#include "support/StoppingClock.h"

#include "common/StopRequest.h"

void StoppingClock::sleepMs(int ms)
{
    FakeClock::sleepMs(ms);
    if (tickCount() >= m_at)
        m_stop = true;
}
