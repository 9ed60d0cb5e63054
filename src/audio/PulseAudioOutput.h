#pragma once

#include "audio/AudioOutput.h"

#include <atomic>

struct pa_context;
struct pa_operation;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;

// A playback stream on the PulseAudio server (or PipeWire's pulse server) with
// a connection and an event thread of its own. The stream goes to the server's
// default sink without naming one, so the server moves it when the default
// changes or the sink disappears. Every libpulse callback points at this
// object; the destructor stops the event thread before anything is freed, so
// no callback can reach a destroyed output.
class PulseAudioOutput final : public AudioOutput
{
public:
    explicit PulseAudioOutput(QByteArray streamName);
    ~PulseAudioOutput() override;

    PulseAudioOutput(const PulseAudioOutput &) = delete;
    PulseAudioOutput &operator=(const PulseAudioOutput &) = delete;

    bool open(const QAudioFormat &format, int bufferMs, QString *error) override;
    qint64 bytesFree() override;
    qint64 bufferSize() const override { return m_bufferBytes; }
    qint64 write(const char *data, qint64 length) override;
    void drain() override;
    bool isDrained() override;
    void setPaused(bool paused) override;
    bool failed() const override { return m_failed; }
    QString errorText() const override;

private:
    static void onContextState(pa_context *context, void *self);
    static void onStreamState(pa_stream *stream, void *self);
    static void onDrained(pa_stream *stream, int success, void *self);
    static void onTimeout(struct pa_mainloop_api *api, pa_time_event *event, const struct timeval *when,
                          void *self);

    // The rest run with the event loop locked.
    void fail(const QString &why);
    bool connectContext(QString *error);
    bool connectStream(const QAudioFormat &format, int bufferMs, QString *error);
    void cancelDrain();

    QByteArray m_name;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    pa_time_event *m_timeout = nullptr;
    pa_operation *m_drain = nullptr;
    bool m_timedOut = false;
    bool m_drained = false;
    QString m_error;
    qint64 m_bufferBytes = 0;
    std::atomic<bool> m_failed{false};
};
