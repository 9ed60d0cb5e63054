#include "network/ReconnectDelay.h"

#include <QRandomGenerator>

#include <algorithm>

ReconnectDelay::ReconnectDelay(int firstMs, int maxMs, Random random)
    : m_firstMs(std::max(1, firstMs)), m_maxMs(std::max(m_firstMs, maxMs)), m_random(std::move(random))
{
    if (!m_random)
        m_random = [] { return QRandomGenerator::global()->generateDouble(); };
}

int ReconnectDelay::next()
{
    long long ceiling = m_firstMs;
    for (int i = 0; i < m_attempts && ceiling < m_maxMs; ++i)
        ceiling *= 2;
    ceiling = std::min<long long>(ceiling, m_maxMs);
    ++m_attempts;
    const double r = std::clamp(m_random(), 0.0, 1.0);
    return int(std::max<long long>(1, (long long)(double(ceiling) * (0.5 + 0.5 * r))));
}
