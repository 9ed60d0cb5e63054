#pragma once

#include "audio/AudioOutput.h"

class QAudioSink;
class QIODevice;

// The output through Qt Multimedia's QAudioSink on the default device, for the
// platforms where the program does not talk to the sound server itself. The
// sink belongs to the thread that opened it and is destroyed there.
class QtAudioOutput final : public AudioOutput
{
public:
    QtAudioOutput();
    ~QtAudioOutput() override;

    bool open(const QAudioFormat &format, int bufferMs, QString *error) override;
    qint64 bytesFree() override;
    qint64 bufferSize() const override;
    qint64 write(const char *data, qint64 length) override;
    // A sink cannot be told to play out a short remainder: it counts as heard
    // once the sink has taken everything back.
    void drain() override {}
    bool isDrained() override;
    void setPaused(bool paused) override;
    bool failed() const override;
    QString errorText() const override;

private:
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_io = nullptr;
    QString m_error;
};
