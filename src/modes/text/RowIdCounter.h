#pragma once

#include <functional>

// Hands out the ids of a mode's rows. A mode owns the speech indexes from its
// base up to the next mode's base (0x01000000 apart), and the main window
// routes finish reports by that range; so the counter wraps back to its base
// instead of running into the next mode's range, which would misroute the
// reports of a shop that has run for a very long time.
class RowIdCounter
{
public:
    static constexpr int kRangeSize = 0x01000000;

    explicit RowIdCounter(int base) : m_base(base), m_next(base) {}

    int base() const { return m_base; }
    // The id the next take() returns when it is free.
    int peek() const { return m_next; }

    // Returns a fresh id and moves on. After a wrap, ids that `inUse` still
    // reports as taken are skipped, so two live rows never share an id.
    int take(const std::function<bool(int)> &inUse = {});

private:
    int advance(int id) const;

    int m_base;
    int m_next;
    bool m_wrapped = false;
};
