#pragma once

#include <vector>

// Keeps the inter-sample peaks of a whole recording below a ceiling while
// changing as little else as possible: a look-ahead limiter that turns the
// gain down smoothly just before a peak and lets it come back over about
// 80 ms. Peaks are found on a 4x oversampled copy (libsoxr), so what a
// converter reconstructs between the samples stays below the ceiling as well.
// Works on whole buffers (a speech clip), not on a stream.
class PeakLimiter
{
public:
    // Limits `interleaved` (`channels` channels at `sampleRate`, full scale 1.0)
    // in place so that its oversampled peak stays at or below `ceilingDb` dBFS.
    // Returns the largest gain reduction applied, in dB (0 when nothing was
    // touched).
    static double limit(std::vector<float> &interleaved, int channels, int sampleRate, double ceilingDb);

    // The largest absolute value of `interleaved` oversampled 4x, per frame
    // of the original (the peak a converter may produce around that frame).
    static std::vector<float> oversampledPeaks(const std::vector<float> &interleaved, int channels,
                                               int sampleRate);
};
