#include "modes/text/RowIdCounter.h"

int RowIdCounter::advance(int id) const
{
    // Computed from the offset, so a base near INT_MAX cannot overflow.
    const int offset = id - m_base;
    return offset + 1 >= kRangeSize ? m_base : id + 1;
}

int RowIdCounter::take(const std::function<bool(int)> &inUse)
{
    int id = m_next;
    if (m_wrapped && inUse) {
        // A full circle of live rows cannot happen (16 million rows); the bound
        // only keeps the loop finite.
        for (int tries = 0; tries < kRangeSize && inUse(id); ++tries)
            id = advance(id);
    }
    m_next = advance(id);
    if (m_next == m_base)
        m_wrapped = true;
    return id;
}
