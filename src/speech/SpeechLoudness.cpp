#include "speech/SpeechLoudness.h"

#include "audio/LoudnessMeter.h"
#include "audio/PeakLimiter.h"
#include "common/AtomicFile.h"
#include "common/SystemCodec.h"
#include "common/WavHeader.h"
#include "log/Log.h"
#include "speech/PlayWav.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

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

namespace {

// Where to end a span of `frames` frames: the quietest 20 ms in its last
// tenth of its length, so the gain steps between spans fall in a pause.
qint64 quietestCut(const std::vector<int16_t> &samples, int channels, int sampleRate)
{
    const qint64 frames = qint64(samples.size()) / channels;
    const qint64 window = std::max<qint64>(1, sampleRate / 50);
    const qint64 from = frames - frames / 10;
    qint64 best = frames;
    double bestEnergy = -1;
    for (qint64 start = from; start + window <= frames; start += window) {
        double energy = 0;
        for (qint64 i = start * channels; i < (start + window) * channels; ++i)
            energy += double(samples[size_t(i)]) * samples[size_t(i)];
        if (bestEnergy < 0 || energy < bestEnergy) {
            bestEnergy = energy;
            best = start + window / 2;
        }
    }
    return best;
}

std::vector<int16_t> samplesOf(const QByteArray &bytes)
{
    std::vector<int16_t> samples(size_t(bytes.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    return samples;
}

QByteArray bytesOf(const std::vector<int16_t> &samples, size_t count)
{
    QByteArray bytes(qsizetype(count * 2), Qt::Uninitialized);
    for (size_t i = 0; i < count; ++i)
        qToLittleEndian<qint16>(samples[i], bytes.data() + 2 * i);
    return bytes;
}

} // namespace

SpeechLoudness::Result SpeechLoudness::levelFile(const QString &path, double targetLufs,
                                                 const std::function<bool()> &stopped)
{
    Result result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray header = file.read(WavHeader::kSize);
    const WavPlaybackPlan plan = PlanWavPlayback(header, file.size());
    if (!plan.playable || plan.format.sampleFormat() != QAudioFormat::Int16 || plan.dataBytes < 2)
        return result;
    const int channels = plan.format.channelCount();
    const int rate = plan.format.sampleRate();
    const qint64 frameBytes = 2 * qint64(channels);
    const qint64 spanFrames = qint64(kSpanSeconds) * rate;

    if (plan.dataBytes <= (spanFrames + spanFrames / 2) * frameBytes) {
        // Short, as nearly every announcement is: levelled as one.
        file.seek(0);
        QByteArray bytes = file.readAll();
        file.close();
        const qsizetype count = qsizetype(plan.dataBytes / 2);
        std::vector<int16_t> samples = samplesOf(bytes.mid(WavHeader::kSize, count * 2));
        result = level(samples, channels, rate, targetLufs);
        if (!result.changed)
            return result;
        const QByteArray levelled = bytesOf(samples, samples.size());
        std::memcpy(bytes.data() + WavHeader::kSize, levelled.constData(), size_t(levelled.size()));
        QString error;
        if (!AtomicFile::write(path, bytes, &error)) {
            WLOG(LogWarning, "speech recording kept at its own level, cannot rewrite %s: %s",
                 SystemCodec::toSystem(path).constData(), error.toUtf8().constData());
            result.changed = false;
            return result;
        }
        WLOG(LogDebug, "speech recording levelled from %.1f to %.1f LUFS, true peak %.1f dBTP: %s",
             result.before, result.after, result.truePeak, SystemCodec::toSystem(path).constData());
        return result;
    }

    // Long: a span at a time into a copy that replaces the file when complete.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(header) != header.size()) {
        WLOG(LogWarning, "speech recording kept at its own level, cannot rewrite %s: %s",
             SystemCodec::toSystem(path).constData(), out.errorString().toUtf8().constData());
        return result;
    }
    LoudnessMeter before(channels, rate, LoudnessMeter::Peak::None, true);
    LoudnessMeter after(channels, rate, LoudnessMeter::Peak::True, true);
    qint64 framesLeft = plan.dataBytes / frameBytes;
    std::vector<int16_t> carried; // read past the last cut, for the next span
    while (framesLeft > 0 || !carried.empty()) {
        if (stopped && stopped()) {
            out.cancelWriting();
            result = Result();
            result.stopped = true;
            return result;
        }
        // One span and a half at most: the rest of the recording when that
        // is all, else a span cut at a pause.
        const qint64 wanted = std::min(framesLeft, spanFrames - qint64(carried.size()) / channels);
        std::vector<int16_t> span = std::move(carried);
        carried.clear();
        const std::vector<int16_t> read = samplesOf(file.read(std::max<qint64>(0, wanted) * frameBytes));
        if (qint64(read.size()) < std::max<qint64>(0, wanted) * channels) {
            out.cancelWriting();
            return Result();
        }
        span.insert(span.end(), read.begin(), read.end());
        framesLeft -= wanted;
        if (framesLeft > spanFrames / 2) {
            const qint64 cut = quietestCut(span, channels, rate);
            carried.assign(span.begin() + cut * channels, span.end());
            span.resize(size_t(cut * channels));
        } else if (framesLeft > 0) {
            // The short rest goes with this span rather than alone.
            const std::vector<int16_t> rest = samplesOf(file.read(framesLeft * frameBytes));
            span.insert(span.end(), rest.begin(), rest.end());
            framesLeft = 0;
        }
        before.addFrames(span.data(), span.size() / size_t(channels));
        result.changed |= level(span, channels, rate, targetLufs).changed;
        after.addFrames(span.data(), span.size() / size_t(channels));
        out.write(bytesOf(span, span.size()));
    }
    // Whatever follows the audio stays as it was.
    out.write(file.readAll());
    result.before = before.integratedLufs();
    result.after = after.integratedLufs();
    result.truePeak = after.peakDb();
    if (!result.changed) {
        out.cancelWriting();
        return result;
    }
    if (!out.commit()) {
        WLOG(LogWarning, "speech recording kept at its own level, cannot rewrite %s: %s",
             SystemCodec::toSystem(path).constData(), out.errorString().toUtf8().constData());
        result.changed = false;
        return result;
    }
    WLOG(LogDebug, "speech recording levelled span by span from %.1f to %.1f LUFS, true peak %.1f dBTP: %s",
         result.before, result.after, result.truePeak, SystemCodec::toSystem(path).constData());
    return result;
}
