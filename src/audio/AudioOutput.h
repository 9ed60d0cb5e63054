#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QString>

#include <memory>

// One stream to the system's default sound output, fed in push mode. All calls
// come from the thread that opened it and none of them waits for the sound
// server, except open(). A lost server or device shows as failed(); the object
// never recovers by itself: its owner drops it and opens a new one later.
// Destroying it silences the stream at once and is safe at any time.
class AudioOutput
{
public:
    // open() waits at most this long for a server that accepts the connection
    // but does not answer.
    static constexpr int kOpenTimeoutMs = 2000;

    virtual ~AudioOutput() = default;

    // Connects and creates a stream of `format` that keeps about `bufferMs` of
    // audio queued. False, with the reason in *error, when there is no output now.
    virtual bool open(const QAudioFormat &format, int bufferMs, QString *error) = 0;
    // Bytes write() accepts now; 0 once failed.
    virtual qint64 bytesFree() = 0;
    // Bytes the stream keeps queued when full.
    virtual qint64 bufferSize() const = 0;
    // Queues as much of `data` as fits; the bytes taken, or -1 once failed.
    virtual qint64 write(const char *data, qint64 length) = 0;
    // Asks for everything written so far to be played out, however little it
    // is; isDrained() then tells when it has been heard. A write() afterwards
    // cancels the request.
    virtual void drain() = 0;
    virtual bool isDrained() = 0;
    // Holds or continues playback, keeping what is queued.
    virtual void setPaused(bool paused) = 0;
    // The connection or the stream is lost (server gone, device removed).
    virtual bool failed() const = 0;
    virtual QString errorText() const = 0;

    // This platform's output, not yet open; `streamName` names the stream on
    // the sound server ("music", "speech").
    static std::unique_ptr<AudioOutput> create(const QByteArray &streamName);
};
