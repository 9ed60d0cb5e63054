#include "speech/PlayWav.h"

#include "common/Clock.h"
#include "common/Globals.h"
#include "common/SystemCodec.h"
#include "common/WavHeader.h"
#include "log/Log.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

#include <atomic>
#include <memory>

namespace {

constexpr int kTailMs = 800;

// Set while the audio output is known to be missing, so a shop without a sound
// server gets one log line, not one per announcement.
std::atomic<bool> g_outputMissing{false};

QAudioFormat canonicalFormat()
{
    QAudioFormat format;
    format.setSampleRate(int(WavHeader::kSampleRate));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Feeds one file's audio to a push-mode sink created on the calling thread.
class SinkFeeder
{
public:
    explicit SinkFeeder(const QAudioFormat &format)
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            reportMissing("no audio output device");
            return;
        }
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_io = m_sink->start();
        if (!m_io) {
            reportMissing(QByteArray("the audio output did not start, error ") +
                          QByteArray::number(int(m_sink->error())));
            m_sink.reset();
            return;
        }
        g_outputMissing = false;
    }

    ~SinkFeeder()
    {
        if (m_sink)
            m_sink->stop();
    }

    // Writes as much of `audio` as the sink takes now.
    void feed(const QByteArray &audio)
    {
        if (!m_io || m_offset >= audio.size())
            return;
        const qint64 room = std::min<qint64>(m_sink->bytesFree(), audio.size() - m_offset);
        if (room <= 0)
            return;
        const qint64 written = m_io->write(audio.constData() + m_offset, room);
        if (written > 0)
            m_offset += written;
    }

    // Silences the output at once, dropping what is still buffered.
    void cut()
    {
        if (m_sink)
            m_sink->reset();
        m_sink.reset();
        m_io = nullptr;
    }

private:
    static void reportMissing(const QByteArray &why)
    {
        if (!g_outputMissing.exchange(true))
            WLOG(LogWarning, "cannot play sound: %s; announcements keep their timing without sound",
                 why.constData());
    }

    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_io = nullptr;
    qint64 m_offset = 0;
};

}  // namespace

WavPlaybackPlan PlanWavPlayback(const QByteArray &header, qint64 fileSize)
{
    WavPlaybackPlan plan;
    if (header.size() < WavHeader::kSize || !header.startsWith("RIFF") ||
        header.mid(8, 4) != "WAVE")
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
    if (audioFormat == 1 && channels >= 1 && channels <= 2 && sampleRate >= 8000 &&
        sampleRate <= 192000 && (bits == 8 || bits == 16)) {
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
    QMediaDevices::defaultAudioOutput();
}

bool PlayWav(const char *path)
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
    if (g_stopPlay)
        return true;

    Clock &clock = Clock::instance();
    const uint32_t start = clock.tickCount();
    const qint64 wait = plan.durationMs + kTailMs;
    SinkFeeder output(plan.format);
    while (Clock::elapsed(start, clock.tickCount()) < wait) {
        if (g_stopPlay) {
            output.cut();
            break;
        }
        output.feed(audio);
        clock.sleepMs(1);
    }
    return true;
}
