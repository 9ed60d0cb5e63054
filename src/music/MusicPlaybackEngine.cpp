#include "music/MusicPlaybackEngine.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * static_cast<int>(sizeof(qint16));
}  // namespace

MusicPlaybackEngine::MusicPlaybackEngine(QObject *parent)
    : QObject(parent), m_feedTimer(new QTimer(this))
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
    emit opened(serial, path, m_decoder.lengthMs());
}

void MusicPlaybackEngine::play()
{
    if (!m_decoder.isOpen())
        return;  // the failed open has been reported already
    if (m_sink) {
        if (m_paused) {
            m_paused = false;
            m_sink->resume();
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
    QString error;
    if (!startOutput(&error)) {
        fail(error);
        return;
    }
    feed();
    m_feedTimer->start();
}

void MusicPlaybackEngine::pause()
{
    if (!m_sink || m_paused)
        return;
    m_paused = true;
    m_feedTimer->stop();
    m_sink->suspend();
}

void MusicPlaybackEngine::setVolume(int left, int right)
{
    m_left = std::clamp(left, 0, 100);
    m_right = std::clamp(right, 0, 100);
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
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        *error = QStringLiteral("no audio output device");
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(m_decoder.sampleRate());
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        *error = QStringLiteral("the audio output cannot play %1 Hz stereo")
                     .arg(m_decoder.sampleRate());
        return false;
    }
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->setBufferSize(format.bytesForDuration(qint64(kBufferMs) * 1000));
    m_out = m_sink->start();
    if (!m_out || m_sink->error() != QAudio::NoError) {
        *error = QStringLiteral("the audio output cannot start (error %1)")
                     .arg(static_cast<int>(m_sink->error()));
        stopOutput();
        return false;
    }
    m_paused = false;
    m_pendingOffset = m_pendingBytes = 0;
    return true;
}

void MusicPlaybackEngine::stopOutput()
{
    m_feedTimer->stop();
    if (m_sink) {
        m_sink->reset();
        m_sink->stop();
        m_sink.reset();
    }
    m_out = nullptr;
    m_paused = false;
    m_pendingOffset = m_pendingBytes = 0;
}

void MusicPlaybackEngine::fail(const QString &error)
{
    close();
    emit failed(m_serial, error);
}

void MusicPlaybackEngine::feed()
{
    if (!m_sink || m_paused)
        return;
    const QAudio::Error sinkError = m_sink->error();
    if (sinkError == QAudio::OpenError || sinkError == QAudio::IOError ||
        sinkError == QAudio::FatalError) {
        fail(QStringLiteral("the audio output failed (error %1)").arg(static_cast<int>(sinkError)));
        return;
    }

    const qsizetype chunkFrames = std::max<qsizetype>(1, m_sink->bufferSize() / kBytesPerFrame);
    if (m_buffer.size() < static_cast<size_t>(chunkFrames * kChannels))
        m_buffer.resize(static_cast<size_t>(chunkFrames * kChannels));

    for (;;) {
        if (m_pendingOffset < m_pendingBytes) {
            const char *data = reinterpret_cast<const char *>(m_buffer.data()) + m_pendingOffset;
            const qint64 written = m_out->write(data, m_pendingBytes - m_pendingOffset);
            if (written < 0) {
                fail(QStringLiteral("cannot write to the audio output"));
                return;
            }
            m_pendingOffset += written;
            if (m_pendingOffset < m_pendingBytes)
                break;  // the sink is full; the rest goes on the next tick
        }
        if (m_eof)
            break;
        const qsizetype freeFrames = std::min(m_sink->bytesFree() / kBytesPerFrame, chunkFrames);
        if (freeFrames <= 0)
            break;
        const qint64 got = m_decoder.readStereo(m_buffer.data(), freeFrames, m_left, m_right);
        if (got < 0) {
            fail(m_decoder.errorText());
            return;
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
        // Everything is queued; the track is over once the sink has played it.
        const bool drained = m_sink->bytesFree() >= m_sink->bufferSize() ||
                             m_sinceEof.elapsed() > kBufferMs + 1000;
        if (drained) {
            stopOutput();
            emit ended(m_serial);
        }
    }
}
