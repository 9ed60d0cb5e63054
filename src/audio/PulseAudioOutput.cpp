#include "audio/PulseAudioOutput.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <utility>

namespace {

pa_sample_format_t sampleFormat(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return PA_SAMPLE_U8;
    case QAudioFormat::Int16:
        return PA_SAMPLE_S16NE;
    case QAudioFormat::Int32:
        return PA_SAMPLE_S32NE;
    case QAudioFormat::Float:
        return PA_SAMPLE_FLOAT32NE;
    default:
        return PA_SAMPLE_INVALID;
    }
}

// Holds the event loop's lock for a scope.
class LoopLock
{
public:
    explicit LoopLock(pa_threaded_mainloop *loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

} // namespace

PulseAudioOutput::PulseAudioOutput(QByteArray streamName) : m_name(std::move(streamName)) {}

PulseAudioOutput::~PulseAudioOutput()
{
    if (!m_loop)
        return;
    {
        LoopLock lock(m_loop);
        cancelDrain();
        if (m_timeout) {
            pa_threaded_mainloop_get_api(m_loop)->time_free(m_timeout);
            m_timeout = nullptr;
        }
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
    }
    // Joins the event thread: after this no callback of ours can run.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

bool PulseAudioOutput::open(const QAudioFormat &format, int bufferMs, QString *error)
{
    if (m_loop) {
        *error = QStringLiteral("the sound output is open already");
        return false;
    }
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) {
        *error = QStringLiteral("cannot create the PulseAudio event loop");
        m_failed = true;
        return false;
    }
    pa_threaded_mainloop_set_name(m_loop, QByteArray("pulse-" + m_name).left(15).constData());
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        *error = QStringLiteral("cannot start the PulseAudio event thread");
        m_failed = true;
        return false;
    }

    LoopLock lock(m_loop);
    const bool ok = connectContext(error) && connectStream(format, bufferMs, error);
    if (m_timeout) {
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_timeout);
        m_timeout = nullptr;
    }
    if (!ok)
        m_failed = true;
    return ok;
}

bool PulseAudioOutput::connectContext(QString *error)
{
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Ostrevan");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "ostrevan");
    m_context = pa_context_new_with_proplist(api, "Ostrevan", properties);
    pa_proplist_free(properties);
    if (!m_context) {
        *error = QStringLiteral("cannot create a PulseAudio context");
        return false;
    }
    pa_context_set_state_callback(m_context, &PulseAudioOutput::onContextState, this);
    m_timeout = pa_context_rttime_new(m_context, pa_rtclock_now() + kOpenTimeoutMs * PA_USEC_PER_MSEC,
                                      &PulseAudioOutput::onTimeout, this);
    // Never start a server of our own: the shop's session provides it.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *error = QStringLiteral("cannot connect to the sound server: %1")
                     .arg(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))));
        return false;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            *error = QStringLiteral("cannot connect to the sound server: %1")
                         .arg(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))));
            return false;
        }
        if (m_timedOut) {
            *error = QStringLiteral("the sound server does not answer");
            return false;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
}

bool PulseAudioOutput::connectStream(const QAudioFormat &format, int bufferMs, QString *error)
{
    pa_sample_spec spec;
    spec.format = sampleFormat(format.sampleFormat());
    spec.rate = uint32_t(format.sampleRate());
    spec.channels = uint8_t(format.channelCount());
    if (!pa_sample_spec_valid(&spec)) {
        *error = QStringLiteral("the sound output cannot play %1 Hz, %2 channels")
                     .arg(format.sampleRate())
                     .arg(format.channelCount());
        return false;
    }
    m_stream = pa_stream_new(m_context, m_name.constData(), &spec, nullptr);
    if (!m_stream) {
        *error = QStringLiteral("cannot create a sound stream: %1")
                     .arg(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))));
        return false;
    }
    pa_stream_set_state_callback(m_stream, &PulseAudioOutput::onStreamState, this);

    pa_buffer_attr buffer;
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(bufferMs) * PA_USEC_PER_MSEC, &spec));
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = uint32_t(-1);
    // No sink named: the server plays on its default sink and moves the stream
    // along when the default changes.
    if (pa_stream_connect_playback(m_stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) <
        0) {
        *error = QStringLiteral("cannot start a sound stream: %1")
                     .arg(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))));
        return false;
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state)) {
            *error = QStringLiteral("cannot start a sound stream: %1")
                         .arg(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))));
            return false;
        }
        if (m_timedOut) {
            *error = QStringLiteral("the sound server does not answer");
            return false;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
    if (const pa_buffer_attr *granted = pa_stream_get_buffer_attr(m_stream))
        m_bufferBytes = granted->tlength;
    return true;
}

qint64 PulseAudioOutput::bytesFree()
{
    if (m_failed || !m_stream)
        return 0;
    LoopLock lock(m_loop);
    const size_t free = pa_stream_writable_size(m_stream);
    return free == size_t(-1) ? 0 : qint64(free);
}

qint64 PulseAudioOutput::write(const char *data, qint64 length)
{
    if (m_failed || !m_stream)
        return -1;
    LoopLock lock(m_loop);
    const size_t free = pa_stream_writable_size(m_stream);
    if (free == size_t(-1))
        return -1;
    const size_t count = std::min(size_t(length), free);
    if (count == 0)
        return 0;
    if (pa_stream_write(m_stream, data, count, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        fail(QStringLiteral("cannot write to the sound stream: %1")
                 .arg(QString::fromUtf8(pa_strerror(pa_context_errno(m_context)))));
        return -1;
    }
    cancelDrain();
    m_drained = false;
    return qint64(count);
}

void PulseAudioOutput::drain()
{
    if (m_failed || !m_stream)
        return;
    LoopLock lock(m_loop);
    if (m_drain || m_drained)
        return;
    // The server also plays a remainder shorter than its start threshold.
    m_drain = pa_stream_drain(m_stream, &PulseAudioOutput::onDrained, this);
}

bool PulseAudioOutput::isDrained()
{
    if (m_failed || !m_stream)
        return false;
    LoopLock lock(m_loop);
    return m_drained;
}

void PulseAudioOutput::setPaused(bool paused)
{
    if (m_failed || !m_stream)
        return;
    LoopLock lock(m_loop);
    if (pa_operation *operation = pa_stream_cork(m_stream, paused ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(operation);
}

QString PulseAudioOutput::errorText() const
{
    if (!m_loop)
        return m_error;
    LoopLock lock(m_loop);
    return m_error;
}

void PulseAudioOutput::fail(const QString &why)
{
    if (m_error.isEmpty())
        m_error = why;
    m_failed = true;
}

void PulseAudioOutput::cancelDrain()
{
    if (!m_drain)
        return;
    pa_operation_cancel(m_drain);
    pa_operation_unref(m_drain);
    m_drain = nullptr;
}

void PulseAudioOutput::onContextState(pa_context *context, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        output->fail(QStringLiteral("lost the sound server: %1")
                         .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context)))));
    pa_threaded_mainloop_signal(output->m_loop, 0);
}

void PulseAudioOutput::onStreamState(pa_stream *stream, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        output->fail(
            QStringLiteral("the sound stream ended: %1")
                .arg(QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(stream))))));
    pa_threaded_mainloop_signal(output->m_loop, 0);
}

void PulseAudioOutput::onDrained(pa_stream *, int success, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    if (output->m_drain) {
        pa_operation_unref(output->m_drain);
        output->m_drain = nullptr;
    }
    output->m_drained = success != 0;
}

void PulseAudioOutput::onTimeout(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    output->m_timedOut = true;
    pa_threaded_mainloop_signal(output->m_loop, 0);
}
