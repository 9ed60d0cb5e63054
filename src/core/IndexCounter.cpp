#include "core/IndexCounter.h"

int IndexCounter::advance(int index) const
{
    // Computed from the offset, so a base near INT_MAX cannot overflow.
    const int offset = index - m_base;
    return offset + 1 >= m_range ? m_base : index + 1;
}

int IndexCounter::take(const std::function<bool(int)> &inUse)
{
    int index = m_next;
    if (m_wrapped && inUse) {
        // A full circle of live rows cannot happen (16 million rows); the bound
        // only keeps the loop finite.
        for (int tries = 0; tries < m_range && inUse(index); ++tries)
            index = advance(index);
    }
    m_next = advance(index);
    if (m_next == m_base)
        m_wrapped = true;
    return index;
}
