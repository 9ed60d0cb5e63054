#include "audio/PeakLimiter.h"

#include "audio/LoudnessMeter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {
constexpr int kOversampling = 4;
// How long before a peak the gain starts to go down; also the length of the
// smoothing, so the gain never jumps.
constexpr double kLookAheadSeconds = 0.002;
constexpr double kReleaseSeconds = 0.08;
} // namespace

std::vector<float> PeakLimiter::oversampledPeaks(const std::vector<float> &interleaved, int channels,
                                                 int sampleRate)
{
    const size_t frames = channels > 0 ? interleaved.size() / size_t(channels) : 0;
    std::vector<float> peaks(frames, 0.0f);
    if (frames == 0)
        return peaks;
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c)
            peaks[i] = std::max(peaks[i], std::fabs(interleaved[i * size_t(channels) + size_t(c)]));
    }
    std::vector<float> up(frames * kOversampling * size_t(channels) + 64);
    size_t made = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t error = soxr_oneshot(
        double(sampleRate), double(sampleRate) * kOversampling, unsigned(channels), interleaved.data(),
        frames, nullptr, up.data(), up.size() / size_t(channels), &made, &io, &quality, nullptr);
    if (error)
        return peaks; // the sample peaks alone; the caller's final check still holds
    // Each oversampled point belongs to the original frame nearest to it; a
    // frame either side is counted too, against a filter delay of a point or two.
    for (size_t j = 0; j < made; ++j) {
        float value = 0.0f;
        for (int c = 0; c < channels; ++c)
            value = std::max(value, std::fabs(up[j * size_t(channels) + size_t(c)]));
        const size_t frame = std::min(frames - 1, (j + kOversampling / 2) / kOversampling);
        peaks[frame] = std::max(peaks[frame], value);
        if (frame > 0)
            peaks[frame - 1] = std::max(peaks[frame - 1], value);
        if (frame + 1 < frames)
            peaks[frame + 1] = std::max(peaks[frame + 1], value);
    }
    return peaks;
}

double PeakLimiter::limit(std::vector<float> &interleaved, int channels, int sampleRate, double ceilingDb)
{
    if (channels <= 0 || sampleRate <= 0 || interleaved.empty())
        return 0.0;
    const std::vector<float> peaks = oversampledPeaks(interleaved, channels, sampleRate);
    const auto frames = static_cast<long>(peaks.size());
    const double ceiling = LoudnessMeter::dbToLinear(ceilingDb);

    // The gain each frame may have at most.
    std::vector<double> allowed(peaks.size(), 1.0);
    bool needed = false;
    for (long i = 0; i < frames; ++i) {
        if (peaks[size_t(i)] > ceiling) {
            allowed[size_t(i)] = ceiling / peaks[size_t(i)];
            needed = true;
        }
    }
    if (!needed)
        return 0.0;

    // Gain curve over the frames -(w-1) .. frames-1: at each, the least gain
    // allowed in the w frames from there on (a sliding minimum), let back up
    // slowly after a peak. Its average over the w frames ending at frame i is
    // then at most what frame i allows, because every one of those w minima
    // looked at frame i, and the average moves without a jump.
    const long w = std::max(1L, std::lround(kLookAheadSeconds * sampleRate));
    const double release = std::exp(-1.0 / (kReleaseSeconds * sampleRate));
    std::vector<double> curve(size_t(frames + w - 1), 1.0);
    std::deque<long> window; // indexes of increasing allowed gain
    long next = 0;           // the next frame to enter the window
    double held = 1.0;
    for (long k = -(w - 1); k < frames; ++k) {
        const long last = std::min(frames - 1, k + w - 1);
        while (next <= last) {
            while (!window.empty() && allowed[size_t(window.back())] >= allowed[size_t(next)])
                window.pop_back();
            window.push_back(next++);
        }
        while (!window.empty() && window.front() < std::max(0L, k))
            window.pop_front();
        const double least = window.empty() ? 1.0 : allowed[size_t(window.front())];
        held = std::min(least, 1.0 - (1.0 - held) * release);
        curve[size_t(k + w - 1)] = held;
    }
    double deepest = 1.0;
    // Plain moving average; w is a few dozen frames, so the direct sum is cheap.
    for (long i = 0; i < frames; ++i) {
        double total = 0.0;
        for (long k = i; k < i + w; ++k)
            total += curve[size_t(k)];
        const double gain = total / double(w);
        deepest = std::min(deepest, gain);
        for (int c = 0; c < channels; ++c)
            interleaved[size_t(i) * size_t(channels) + size_t(c)] *= float(gain);
    }
    return -LoudnessMeter::linearToDb(deepest);
}
