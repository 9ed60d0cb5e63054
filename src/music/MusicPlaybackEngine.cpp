#include "music/MusicPlaybackEngine.h"

#include "audio/AudioOutput.h"
#include "common/Clock.h"
#include "log/Log.h"

#include <QAudioFormat>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * static_cast<int>(sizeof(qint16));
} // namespace

MusicPlaybackEngine::MusicPlaybackEngine(QObject *parent) : QObject(parent), m_feedTimer(new QTimer(this))
{
    m_feedTimer->setInterval(kFeedIntervalMs);
    connect(m_feedTimer, &QTimer::timeout, this, &MusicPlaybackEngine::feed);
}

MusicPlaybackEngine::~MusicPlaybackEngine()
{
    stopOutput();
}

void MusicPlaybackEngine::openFile(quint64 serial, const QString &path)
{
    close();
    m_serial = serial;
    if (!m_decoder.open(path)) {
        fail(m_decoder.errorText());
        return;
    }
    m_ramp.setSampleRate(m_decoder.sampleRate());
    aimGains();
    emit opened(serial, path, m_decoder.lengthMs());
}

void MusicPlaybackEngine::play()
{
    if (!m_decoder.isOpen())
        return; // the failed open has been reported already
    if (m_active) {
        if (m_paused) {
            m_paused = false;
            if (m_output)
                m_output->setPaused(false);
            feed();
            m_feedTimer->start();
        }
        return;
    }
    if (m_eof) {
        if (!m_decoder.rewind()) {
            fail(QStringLiteral("cannot rewind %1").arg(m_decoder.path()));
            return;
        }
        m_eof = false;
    }
    const uint32_t now = Clock::instance().tickCount();
    if (!m_retry.mayTry(now)) {
        fail(m_outputError); // still missing; the next attempt is not due yet
        return;
    }
    QString error;
    if (!startOutput(&error)) {
        if (m_retry.failed(now))
            WLOG(LogWarning, "no sound output for the music: %s; trying again until it is back",
                 error.toUtf8().constData());
        m_outputError = error;
        fail(error);
        return;
    }
    noteOutputWorks();
    m_active = true;
    m_paused = false;
    m_drainRequested = false;
    m_pendingOffset = m_pendingBytes = 0;
    feed();
    m_feedTimer->start();
}

void MusicPlaybackEngine::pause()
{
    if (!m_active || m_paused)
        return;
    m_paused = true;
    m_feedTimer->stop();
    if (m_output)
        m_output->setPaused(true);
}

void MusicPlaybackEngine::setVolume(int left, int right)
{
    m_left = std::clamp(left, 0, 100);
    m_right = std::clamp(right, 0, 100);
    aimGains();
}

void MusicPlaybackEngine::setTrackGain(double db)
{
    m_trackGainDb = db;
    aimGains();
}

void MusicPlaybackEngine::setDuck(double db)
{
    m_duckDb = std::max(0.0, db);
    aimGains();
}

void MusicPlaybackEngine::aimGains()
{
    const float gain = float(std::pow(10.0, (m_trackGainDb - m_duckDb) / 20.0));
    const float left = float(m_left) / 100.0f * gain;
    const float right = float(m_right) / 100.0f * gain;
    // Before the first sound of a track there is nothing to fade from.
    if (m_active)
        m_ramp.setTarget(left, right);
    else
        m_ramp.jumpTo(left, right);
}

void MusicPlaybackEngine::close()
{
    stopOutput();
    m_decoder.close();
    m_eof = false;
}

void MusicPlaybackEngine::shutdown()
{
    close();
    if (QThread *thread = QThread::currentThread(); thread != nullptr)
        thread->quit();
}

bool MusicPlaybackEngine::startOutput(QString *error)
{
    QAudioFormat format;
    format.setSampleRate(m_decoder.sampleRate());
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    std::unique_ptr<AudioOutput> output = AudioOutput::create("music");
    if (!output->open(format, kBufferMs, error))
        return false;
    m_output = std::move(output);
    return true;
}

void MusicPlaybackEngine::stopOutput()
{
    m_feedTimer->stop();
    m_output.reset();
    m_active = false;
    m_paused = false;
    m_pendingOffset = m_pendingBytes = 0;
}

void MusicPlaybackEngine::fail(const QString &error)
{
    close();
    emit failed(m_serial, error);
}

void MusicPlaybackEngine::loseOutput(const QString &why)
{
    m_output.reset();
    m_outputError = why;
    // What the lost output still held is gone; the drain belongs to the next one.
    m_drainRequested = false;
    if (m_retry.failed(Clock::instance().tickCount()))
        WLOG(LogWarning,
             "music output lost: %s; the track goes on where it stopped when "
             "the output returns",
             why.toUtf8().constData());
}

bool MusicPlaybackEngine::reconnect()
{
    const uint32_t now = Clock::instance().tickCount();
    if (!m_retry.mayTry(now))
        return false;
    QString error;
    if (!startOutput(&error)) {
        m_outputError = error;
        m_retry.failed(now);
        return false;
    }
    noteOutputWorks();
    return true;
}

void MusicPlaybackEngine::noteOutputWorks()
{
    const uint32_t now = Clock::instance().tickCount();
    if (m_retry.succeeded(now))
        WLOG(LogInfo, "music output is back after %u s", unsigned(m_retry.outageMs(now) / 1000));
    m_outputError.clear();
}

void MusicPlaybackEngine::feed()
{
    if (!m_active || m_paused)
        return;
    if (m_output && m_output->failed())
        loseOutput(m_output->errorText());
    if (!m_output && !reconnect())
        return; // the feed timer keeps ticking and brings the next attempt

    const qsizetype chunkFrames = std::max<qsizetype>(1, m_output->bufferSize() / kBytesPerFrame);
    if (m_buffer.size() < static_cast<size_t>(chunkFrames * kChannels))
        m_buffer.resize(static_cast<size_t>(chunkFrames * kChannels));

    for (;;) {
        if (m_pendingOffset < m_pendingBytes) {
            const char *data = reinterpret_cast<const char *>(m_buffer.data()) + m_pendingOffset;
            const qint64 written = m_output->write(data, m_pendingBytes - m_pendingOffset);
            if (written < 0) {
                loseOutput(m_output->errorText());
                return;
            }
            m_pendingOffset += written;
            if (m_pendingOffset < m_pendingBytes)
                break; // the output is full; the rest goes on the next tick
        }
        if (m_eof)
            break;
        const qsizetype freeFrames = std::min(m_output->bytesFree() / kBytesPerFrame, chunkFrames);
        if (freeFrames <= 0)
            break;
        if (m_decoded.size() < m_buffer.size())
            m_decoded.resize(m_buffer.size());
        const qint64 got = m_decoder.readStereo(m_decoded.data(), freeFrames);
        if (got < 0) {
            fail(m_decoder.errorText());
            return;
        }
        m_ramp.apply(m_decoded.data(), got);
        for (qint64 i = 0; i < 2 * got; ++i) {
            // Beyond full scale clips rather than wrapping into loud clicks.
            m_buffer[size_t(i)] =
                static_cast<qint16>(std::clamp(std::lrint(m_decoded[size_t(i)] * 32768.0f), -32768L, 32767L));
        }
        if (got == 0) {
            m_eof = true;
            m_sinceEof.start();
            break;
        }
        m_pendingOffset = 0;
        m_pendingBytes = got * kBytesPerFrame;
    }

    if (m_eof && m_pendingOffset >= m_pendingBytes) {
        // Everything is queued; the track is over once the output has played it.
        if (!m_drainRequested) {
            m_output->drain();
            m_drainRequested = true;
        }
        const bool drained = m_output->isDrained() || m_sinceEof.elapsed() > kBufferMs + 1000;
        if (drained) {
            stopOutput();
            emit ended(m_serial);
        }
    }
}
