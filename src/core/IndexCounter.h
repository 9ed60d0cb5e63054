#pragma once

#include <functional>

// Hands out the speech item indexes of one mode, from its base through its
// range. The main window routes finish reports by that range, so the counter
// wraps back to its base instead of running into the next mode's range, which
// would misroute the reports of a shop that has run for a very long time.
class IndexCounter
{
public:
    IndexCounter(int base, int range) : m_base(base), m_range(range), m_next(base) {}

    int base() const { return m_base; }
    // The index the next take() returns when it is free.
    int peek() const { return m_next; }

    // Returns a fresh index and moves on. After a wrap, indexes that `inUse`
    // still reports as taken are skipped, so two live rows never share one.
    int take(const std::function<bool(int)> &inUse = {});

private:
    int advance(int index) const;

    int m_base;
    int m_range;
    int m_next;
    bool m_wrapped = false;
};
