#include "music/GainRamp.h"

#include <algorithm>
#include <cmath>

GainRamp::GainRamp(int sampleRate, int fadeMs) : m_sampleRate(std::max(1, sampleRate)), m_fadeMs(fadeMs) {}

void GainRamp::setSampleRate(int sampleRate)
{
    m_sampleRate = std::max(1, sampleRate);
}

void GainRamp::setTarget(float left, float right)
{
    if (left == m_toLeft && right == m_toRight)
        return;
    m_fromLeft = this->left();
    m_fromRight = this->right();
    m_toLeft = left;
    m_toRight = right;
    m_position = 0;
    m_length = std::max<qint64>(1, qint64(m_sampleRate) * m_fadeMs / 1000);
}

void GainRamp::jumpTo(float left, float right)
{
    m_fromLeft = m_toLeft = left;
    m_fromRight = m_toRight = right;
    m_position = m_length = 0;
}

float GainRamp::at(float from, float to) const
{
    if (m_position >= m_length)
        return to;
    const double t = double(m_position) / double(m_length);
    return from + (to - from) * float((1.0 - std::cos(M_PI * t)) / 2.0);
}

float GainRamp::left() const
{
    return at(m_fromLeft, m_toLeft);
}

float GainRamp::right() const
{
    return at(m_fromRight, m_toRight);
}

void GainRamp::apply(float *interleaved, qint64 frames)
{
    for (qint64 i = 0; i < frames; ++i) {
        interleaved[2 * i] *= left();
        interleaved[2 * i + 1] *= right();
        if (m_position < m_length)
            ++m_position;
    }
}
