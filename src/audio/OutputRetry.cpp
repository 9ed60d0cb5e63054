#include "audio/OutputRetry.h"

#include "common/Clock.h"

#include <algorithm>

bool OutputRetry::failed(uint32_t now)
{
    const bool starts = !m_inOutage;
    if (starts) {
        m_inOutage = true;
        m_outageStart = now;
        m_delay = kFirstDelayMs;
    } else {
        m_delay = std::min(m_delay * 2, kMaxDelayMs);
    }
    m_lastFailure = now;
    return starts;
}

bool OutputRetry::succeeded(uint32_t now)
{
    const bool ends = m_inOutage;
    if (ends)
        m_outageEnd = now;
    m_inOutage = false;
    m_delay = 0;
    return ends;
}

bool OutputRetry::mayTry(uint32_t now) const
{
    return !m_inOutage || Clock::elapsed(m_lastFailure, now) >= m_delay;
}

uint32_t OutputRetry::outageMs(uint32_t now) const
{
    return Clock::elapsed(m_outageStart, m_inOutage ? now : m_outageEnd);
}
