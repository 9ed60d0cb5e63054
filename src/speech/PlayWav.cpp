#include "speech/PlayWav.h"

#include "audio/AudioOutput.h"
#include "audio/OutputRetry.h"
#include "common/Clock.h"
#include "common/StopRequest.h"
#include "common/SystemCodec.h"
#include "common/WavHeader.h"
#include "log/Log.h"

#include <QFile>
#include <QMutex>
#include <QtEndian>

#include <memory>

namespace {

constexpr int kTailMs = 800;
constexpr int kBufferMs = 250;

// Whether the speech output is missing and when to try it again. Shared by
// every call: a shop without a sound server gets one log line per outage, not
// one per announcement.
QMutex g_retryLock;
OutputRetry g_retry;

QAudioFormat canonicalFormat()
{
    QAudioFormat format;
    format.setSampleRate(int(WavHeader::kSampleRate));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

void noteFailure(const QString &why, bool lost)
{
    QMutexLocker lock(&g_retryLock);
    if (g_retry.failed(Clock::instance().tickCount())) {
        if (lost)
            WLOG(LogWarning, "sound output lost: %s; announcements keep their timing without sound",
                 why.toUtf8().constData());
        else
            WLOG(LogWarning, "cannot play sound: %s; announcements keep their timing without sound",
                 why.toUtf8().constData());
    }
}

// Opens an output for one item unless the output is missing and the next
// attempt is not due yet; nullptr leaves the item silent.
std::unique_ptr<AudioOutput> openOutput(const QAudioFormat &format)
{
    {
        QMutexLocker lock(&g_retryLock);
        if (!g_retry.mayTry(Clock::instance().tickCount()))
            return nullptr;
    }
    std::unique_ptr<AudioOutput> output = AudioOutput::create("speech");
    QString error;
    if (!output->open(format, kBufferMs, &error)) {
        noteFailure(error, false);
        return nullptr;
    }
    QMutexLocker lock(&g_retryLock);
    const uint32_t now = Clock::instance().tickCount();
    if (g_retry.succeeded(now))
        WLOG(LogInfo, "sound output is back after %u s", unsigned(g_retry.outageMs(now) / 1000));
    return output;
}

// Feeds one file's audio to an output of its own.
class OutputFeeder
{
public:
    explicit OutputFeeder(const QAudioFormat &format) : m_output(openOutput(format)) {}

    // Writes as much of `audio` as the output takes now; once everything is
    // written, asks for it to be played out, however short it is.
    void feed(const QByteArray &audio)
    {
        if (!m_output)
            return;
        if (m_output->failed()) {
            noteFailure(m_output->errorText(), true);
            m_output.reset(); // the rest of the item stays silent
            return;
        }
        if (m_offset >= audio.size()) {
            m_output->drain();
            return;
        }
        const qint64 written = m_output->write(audio.constData() + m_offset, audio.size() - m_offset);
        if (written > 0)
            m_offset += written;
    }

    // Silences the output at once, dropping what is still queued.
    void cut() { m_output.reset(); }

private:
    std::unique_ptr<AudioOutput> m_output;
    qint64 m_offset = 0;
};

} // namespace

WavPlaybackPlan PlanWavPlayback(const QByteArray &header, qint64 fileSize)
{
    WavPlaybackPlan plan;
    if (header.size() < WavHeader::kSize || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE")
        return plan;
    plan.playable = true;

    const char *h = header.constData();
    const int audioFormat = qFromLittleEndian<quint16>(h + 20);
    const int channels = qFromLittleEndian<quint16>(h + 22);
    const int sampleRate = int(qFromLittleEndian<quint32>(h + 24));
    const int bits = qFromLittleEndian<quint16>(h + 34);
    WavHeader::Info info;
    WavHeader::parse(header, &info);

    plan.format = canonicalFormat();
    if (audioFormat == 1 && channels >= 1 && channels <= 2 && sampleRate >= 8000 && sampleRate <= 192000 &&
        (bits == 8 || bits == 16)) {
        plan.format.setSampleRate(sampleRate);
        plan.format.setChannelCount(channels);
        plan.format.setSampleFormat(bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    }
    const qint64 frameBytes = plan.format.bytesPerFrame();
    const qint64 formatRate = qint64(plan.format.sampleRate()) * frameBytes;
    const qint64 byteRate = qint64(info.byteRate) == formatRate ? info.byteRate : formatRate;

    const qint64 held = std::max<qint64>(0, fileSize - WavHeader::kSize);
    plan.dataBytes = std::min<qint64>(info.dataSize, held);
    plan.dataBytes -= plan.dataBytes % frameBytes;
    plan.durationMs = plan.dataBytes * 1000 / byteRate;
    return plan;
}

void PrepareAudioOutput()
{
    // An output missing at start-up is logged before the first announcement.
    openOutput(canonicalFormat());
}

bool PlayWav(const char *path, const StopRequest &stop)
{
    if (!path)
        return false;
    QFile file(SystemCodec::fromSystem(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const WavPlaybackPlan plan = PlanWavPlayback(file.read(WavHeader::kSize), file.size());
    if (!plan.playable) {
        WLOG(LogWarning, "not a WAV file, nothing played: %s", path);
        return true;
    }
    const QByteArray audio = file.read(plan.dataBytes);
    file.close();

    // A stop request already standing cuts the sound before it starts.
    if (stop)
        return true;

    Clock &clock = Clock::instance();
    const uint32_t start = clock.tickCount();
    const qint64 wait = plan.durationMs + kTailMs;
    OutputFeeder output(plan.format);
    while (Clock::elapsed(start, clock.tickCount()) < wait) {
        if (stop) {
            output.cut();
            break;
        }
        output.feed(audio);
        clock.sleepMs(1);
    }
    return true;
}
