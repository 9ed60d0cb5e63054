#include "speech/SpeechLoudness.h"

#include "audio/LoudnessMeter.h"
#include "audio/PeakLimiter.h"
#include "common/AtomicFile.h"
#include "common/SystemCodec.h"
#include "common/WavHeader.h"
#include "log/Log.h"
#include "speech/PlayWav.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {
// Close enough: well inside what anyone hears between two announcements.
constexpr double kTolerance = 0.2;
// The limiter aims a little below the ceiling, so rounding to 16 bits and the
// meter's own oversampling find the peaks below it.
constexpr double kLimiterMarginDb = 0.3;
// A recording is never raised by more than this: a near-silent file (a failed
// cloud answer, a breath) must not come out as loud hiss.
constexpr double kMaxGainDb = 40.0;
constexpr int kPasses = 10;
// -80 dBFS of varying signal, on average over the whole file.
constexpr double kQuietestSound = 1e-4;

struct Measured
{
    double lufs;
    double truePeak;
};

// Whether anything varies in the samples: a file of silence or of one
// constant value holds nothing to hear, though the meter's filters ring at
// the step from zero to that value.
bool holdsSound(const std::vector<float> &samples)
{
    double sum = 0.0;
    double squares = 0.0;
    for (float v : samples) {
        sum += v;
        squares += double(v) * v;
    }
    const double n = double(samples.size());
    const double variance = squares / n - (sum / n) * (sum / n);
    return variance > kQuietestSound * kQuietestSound;
}

Measured measure(const std::vector<float> &samples, int channels, int sampleRate)
{
    // Speech is mono and heard from both speakers.
    LoudnessMeter meter(channels, sampleRate, LoudnessMeter::Peak::True, true);
    meter.addFrames(samples.data(), samples.size() / size_t(channels));
    return {meter.integratedLufs(), meter.peakDb()};
}

std::vector<float> scaled(const std::vector<float> &samples, double gainDb)
{
    const auto gain = float(LoudnessMeter::dbToLinear(gainDb));
    std::vector<float> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [gain](float v) { return v * gain; });
    return out;
}
} // namespace

double SpeechLoudness::targetLufs(int volume)
{
    return kFullVolumeLufs - kDbPerNotch * (10 - std::clamp(volume, 0, 10));
}

SpeechLoudness::Result SpeechLoudness::level(std::vector<int16_t> &samples, int channels, int sampleRate,
                                             double targetLufs)
{
    Result result;
    if (channels <= 0 || sampleRate <= 0 || samples.size() < size_t(channels))
        return result;
    std::vector<float> input(samples.size());
    std::transform(samples.begin(), samples.end(), input.begin(),
                   [](int16_t v) { return float(v) / 32768.0f; });
    const Measured start = measure(input, channels, sampleRate);
    result.before = result.after = start.lufs;
    result.truePeak = start.truePeak;
    if (!(start.lufs > LoudnessMeter::kSilence) || !holdsSound(input))
        return result;
    if (std::fabs(start.lufs - targetLufs) <= kTolerance && start.truePeak <= kCeilingDbtp)
        return result;

    // Gain to the target, then the limiter; limiting takes loudness away, so
    // the gain before it is raised until the result meets the target. The
    // loudness after limiting grows with the gain, though ever more slowly:
    // each step goes along the line through the last two tries.
    double gainDb = std::min(kMaxGainDb, targetLufs - start.lufs);
    double lastGain = 0.0;
    double lastLufs = start.lufs;
    // The limiter finds peaks on its own oversampled copy; where the meter
    // still finds them above the ceiling (sound near the top of the band),
    // the limiter aims that much lower and tries again.
    double limiterCeiling = kCeilingDbtp - kLimiterMarginDb;
    std::vector<float> output;
    Measured now{};
    for (int pass = 0; pass < kPasses; ++pass) {
        output = scaled(input, gainDb);
        PeakLimiter::limit(output, channels, sampleRate, limiterCeiling);
        now = measure(output, channels, sampleRate);
        if (now.truePeak > kCeilingDbtp - 0.1) {
            limiterCeiling -= now.truePeak - (kCeilingDbtp - kLimiterMarginDb);
            continue;
        }
        const double missing = targetLufs - now.lufs;
        if (std::fabs(missing) <= kTolerance || gainDb >= kMaxGainDb)
            break;
        const double slope = (now.lufs - lastLufs) / (gainDb - lastGain);
        const double step = slope > 0.05 ? missing / slope : missing * 20.0;
        lastGain = gainDb;
        lastLufs = now.lufs;
        gainDb = std::min(kMaxGainDb, gainDb + std::clamp(step, -20.0, 20.0));
    }
    // Whatever the limiter left above the ceiling goes by plain gain.
    if (now.truePeak > kCeilingDbtp - 0.1) {
        output = scaled(output, kCeilingDbtp - 0.1 - now.truePeak);
    }
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(std::clamp(std::lrint(output[i] * 32768.0f), -32768L, 32767L));

    std::vector<float> check(samples.size());
    std::transform(samples.begin(), samples.end(), check.begin(),
                   [](int16_t v) { return float(v) / 32768.0f; });
    const Measured end = measure(check, channels, sampleRate);
    result.changed = true;
    result.after = end.lufs;
    result.truePeak = end.truePeak;
    return result;
}

SpeechLoudness::Result SpeechLoudness::levelFile(const QString &path, double targetLufs)
{
    Result result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QByteArray bytes = file.readAll();
    file.close();
    const WavPlaybackPlan plan = PlanWavPlayback(bytes.left(WavHeader::kSize), bytes.size());
    if (!plan.playable || plan.format.sampleFormat() != QAudioFormat::Int16 || plan.dataBytes < 2)
        return result;

    const qsizetype count = qsizetype(plan.dataBytes / 2);
    char *data = bytes.data() + WavHeader::kSize;
    std::vector<int16_t> samples(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        samples[size_t(i)] = qFromLittleEndian<qint16>(data + 2 * i);
    result = level(samples, plan.format.channelCount(), plan.format.sampleRate(), targetLufs);
    if (!result.changed)
        return result;
    for (qsizetype i = 0; i < count; ++i)
        qToLittleEndian<qint16>(samples[size_t(i)], data + 2 * i);

    QString error;
    if (!AtomicFile::write(path, bytes, &error)) {
        WLOG(LogWarning, "speech recording kept at its own level, cannot rewrite %s: %s",
             SystemCodec::toSystem(path).constData(), error.toUtf8().constData());
        result.changed = false;
        return result;
    }
    WLOG(LogDebug, "speech recording levelled from %.1f to %.1f LUFS, true peak %.1f dBTP: %s", result.before,
         result.after, result.truePeak, SystemCodec::toSystem(path).constData());
    return result;
}
