#pragma once

// Speech item indexes of one mode. The high byte of an index names the mode
// that issued it (the main window routes finish reports by it), so the
// counter runs through the low 24 bits and starts over at the base instead of
// running into the next mode's range.
class PriceIndexCounter
{
public:
    static constexpr int kRangeSize = 0x01000000;

    explicit PriceIndexCounter(int base) : m_base(base), m_next(base) {}

    int base() const { return m_base; }
    // The index the next item gets.
    int peek() const { return m_next; }
    // Hands out the next index and moves on.
    int take()
    {
        const int index = m_next;
        m_next = (index - m_base + 1 < kRangeSize) ? index + 1 : m_base;
        return index;
    }

private:
    int m_base;
    int m_next;
};
