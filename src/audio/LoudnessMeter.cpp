#include "audio/LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
ebur128_state *state(void *p)
{
    return static_cast<ebur128_state *>(p);
}
} // namespace

LoudnessMeter::LoudnessMeter(int channels, int sampleRate, Peak peak, bool monoOnTwoSpeakers)
    : m_channels(channels), m_peak(peak)
{
    int mode = EBUR128_MODE_I;
    if (peak == Peak::Sample)
        mode |= EBUR128_MODE_SAMPLE_PEAK;
    else if (peak == Peak::True)
        mode |= EBUR128_MODE_TRUE_PEAK;
    if (channels > 0 && sampleRate > 0)
        m_state = ebur128_init(unsigned(channels), static_cast<unsigned long>(sampleRate), mode);
    if (m_state && channels == 1 && monoOnTwoSpeakers)
        ebur128_set_channel(state(m_state), 0, EBUR128_DUAL_MONO);
}

LoudnessMeter::~LoudnessMeter()
{
    if (m_state) {
        ebur128_state *st = state(m_state);
        ebur128_destroy(&st);
    }
}

void LoudnessMeter::addFrames(const int16_t *interleaved, size_t frames)
{
    if (m_state && frames > 0)
        ebur128_add_frames_short(state(m_state), interleaved, frames);
}

void LoudnessMeter::addFrames(const float *interleaved, size_t frames)
{
    if (m_state && frames > 0)
        ebur128_add_frames_float(state(m_state), interleaved, frames);
}

double LoudnessMeter::integratedLufs() const
{
    double lufs = -std::numeric_limits<double>::infinity();
    if (m_state && ebur128_loudness_global(state(m_state), &lufs) != EBUR128_SUCCESS)
        lufs = -std::numeric_limits<double>::infinity();
    return lufs;
}

double LoudnessMeter::peakDb() const
{
    if (!m_state || m_peak == Peak::None)
        return -std::numeric_limits<double>::infinity();
    double peak = 0.0;
    for (int channel = 0; channel < m_channels; ++channel) {
        double value = 0.0;
        const int result = m_peak == Peak::True
                               ? ebur128_true_peak(state(m_state), unsigned(channel), &value)
                               : ebur128_sample_peak(state(m_state), unsigned(channel), &value);
        if (result == EBUR128_SUCCESS)
            peak = std::max(peak, value);
    }
    return linearToDb(peak);
}

double LoudnessMeter::gainToTarget(double measuredLufs, double targetLufs)
{
    if (!(measuredLufs > kSilence))
        return 0.0;
    return targetLufs - measuredLufs;
}

double LoudnessMeter::dbToLinear(double db)
{
    return std::pow(10.0, db / 20.0);
}

double LoudnessMeter::linearToDb(double linear)
{
    if (!(linear > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(linear);
}
