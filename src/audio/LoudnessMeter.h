#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Integrated loudness (EBU R128 / ITU-R BS.1770, in LUFS) and peak of a
// stream, measured by libebur128. Feed interleaved frames in any number of
// calls, then read the results. One thread uses one meter.
class LoudnessMeter
{
public:
    enum class Peak {
        None,   // loudness only: the cheapest, for long music files
        Sample, // the largest sample
        True,   // the inter-sample peak (4x oversampled), for limiting
    };

    // Below this the stream is taken for silence: the absolute gate of the
    // standard leaves nothing to measure.
    static constexpr double kSilence = -70.0;

    // `monoOnTwoSpeakers`: a one-channel stream is measured as heard from
    // both speakers of a stereo output (3 LU above the same stream on one).
    LoudnessMeter(int channels, int sampleRate, Peak peak = Peak::None, bool monoOnTwoSpeakers = false);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter &) = delete;
    LoudnessMeter &operator=(const LoudnessMeter &) = delete;

    // False when libebur128 refused the format (then every result is silence).
    bool isValid() const { return m_state != nullptr; }

    void addFrames(const int16_t *interleaved, size_t frames);
    void addFrames(const float *interleaved, size_t frames);

    // Integrated loudness in LUFS; kSilence or lower (down to -inf) for a
    // stream without gated loudness.
    double integratedLufs() const;
    // The peak asked for at construction, in dBFS (dBTP for the true peak);
    // -inf for digital silence or when no peak was asked for.
    double peakDb() const;

    // The gain in dB that takes `measuredLufs` to `targetLufs`; 0 for silence.
    static double gainToTarget(double measuredLufs, double targetLufs);
    static double dbToLinear(double db);
    static double linearToDb(double linear);

private:
    // libebur128's state (its type is an unnamed struct, so it cannot be
    // declared here).
    void *m_state = nullptr;
    int m_channels;
    Peak m_peak;
};
