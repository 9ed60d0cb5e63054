#include "audio/QtAudioOutput.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>

QtAudioOutput::QtAudioOutput() = default;

QtAudioOutput::~QtAudioOutput()
{
    if (m_sink)
        m_sink->stop();
}

bool QtAudioOutput::open(const QAudioFormat &format, int bufferMs, QString *error)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        *error = m_error = QStringLiteral("no audio output device");
        return false;
    }
    m_format = format;
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->setBufferSize(format.bytesForDuration(qint64(bufferMs) * 1000));
    m_io = m_sink->start();
    if (!m_io || m_sink->error() != QAudio::NoError) {
        *error = m_error =
            QStringLiteral("the audio output cannot start (error %1)").arg(int(m_sink->error()));
        m_sink->stop();
        m_io = nullptr;
        return false;
    }
    return true;
}

qint64 QtAudioOutput::bytesFree()
{
    return m_io && !failed() ? m_sink->bytesFree() : 0;
}

qint64 QtAudioOutput::bufferSize() const
{
    return m_sink ? m_sink->bufferSize() : 0;
}

qint64 QtAudioOutput::write(const char *data, qint64 length)
{
    if (!m_io || failed())
        return -1;
    const qint64 written = m_io->write(data, length);
    if (written > 0) {
        m_written += written;
        m_drainAt = -1;
    }
    return written;
}

void QtAudioOutput::drain()
{
    if (!m_io || failed() || m_drainAt >= 0)
        return;
    m_drainAt = m_written;
    const qint64 frame = std::max(1, m_format.bytesPerFrame());
    const qint64 room = std::min(m_sink->bytesFree(), m_sink->bufferSize()) / frame * frame;
    if (room > 0) {
        const qint64 padded = std::max<qint64>(0, m_io->write(QByteArray(room, '\0').constData(), room));
        m_written += padded;
        // The sink's count runs ahead of what is heard by its latency, which it
        // does not know at first: wait for half the silence as well.
        m_drainAt += padded / 2 / frame * frame;
    }
}

bool QtAudioOutput::isDrained()
{
    if (!m_io || failed() || m_drainAt < 0)
        return false;
    const qint64 frames = m_drainAt / std::max(1, m_format.bytesPerFrame());
    return m_sink->processedUSecs() >= frames * 1000000 / std::max(1, m_format.sampleRate());
}

void QtAudioOutput::setPaused(bool paused)
{
    if (!m_io)
        return;
    if (paused)
        m_sink->suspend();
    else
        m_sink->resume();
}

bool QtAudioOutput::failed() const
{
    if (!m_io)
        return true;
    const QAudio::Error error = m_sink->error();
    return error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError;
}

QString QtAudioOutput::errorText() const
{
    if (m_io && failed())
        return QStringLiteral("the audio output failed (error %1)").arg(int(m_sink->error()));
    return m_error;
}
