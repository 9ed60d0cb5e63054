#include "speech/CloudBackoff.h"

#include "common/Clock.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<uint32_t> g_firstWaitMs{0};
}

void CloudBackoff::setFirstWaitMs(uint32_t ms)
{
    g_firstWaitMs = ms;
}

uint32_t CloudBackoff::firstWaitMs()
{
    const uint32_t ms = g_firstWaitMs;
    return ms > 0 ? ms : kFirstWaitMs;
}

bool CloudBackoff::probeDue(uint32_t now) const
{
    return m_down && Clock::elapsed(m_since, now) >= m_waitMs;
}

uint32_t CloudBackoff::msUntilProbe(uint32_t now) const
{
    if (!m_down)
        return 0;
    const uint32_t passed = Clock::elapsed(m_since, now);
    return passed >= m_waitMs ? 0 : m_waitMs - passed;
}

void CloudBackoff::failed(uint32_t now)
{
    m_waitMs = m_down ? std::min(kLongestWaitMs, std::max(firstWaitMs(), m_waitMs * 2)) : firstWaitMs();
    m_down = true;
    m_since = now;
}

void CloudBackoff::succeeded()
{
    m_down = false;
    m_waitMs = 0;
}
