#pragma once

#include <functional>

// How long a client waits before its next attempt to reach the broker: the
// wait doubles with each failed attempt up to a ceiling, and each wait is
// drawn between half and all of that, so that a few hundred shops that lost
// the broker at the same moment do not all knock again at the same moment.
class ReconnectDelay
{
public:
    // Returns a value in [0, 1).
    using Random = std::function<double()>;

    static constexpr int kFirstMs = 500;
    // However long the broker was away, a shop is back within this of its
    // return; a few hundred shops knocking every few seconds are no load for it.
    static constexpr int kMaxMs = 5000;

    explicit ReconnectDelay(int firstMs = kFirstMs, int maxMs = kMaxMs, Random random = {});

    // The wait before the next attempt; counts the attempt.
    int next();
    // A connection was made: the next loss starts again from the first wait.
    void reset() { m_attempts = 0; }
    int attempts() const { return m_attempts; }

private:
    int m_firstMs;
    int m_maxMs;
    Random m_random;
    int m_attempts = 0;
};
