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
    // A sink cannot be told to play out a remainder shorter than its start
    // threshold: drain() adds silence behind it, and the audio counts as heard
    // once the sink has processed what was written before and some of the silence.
    void drain() override;
    bool isDrained() override;
    void setPaused(bool paused) override;
    bool failed() const override;
    QString errorText() const override;

private:
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_io = nullptr;
    QAudioFormat m_format;
    qint64 m_written = 0;  // bytes written since the sink started
    qint64 m_drainAt = -1; // what drain() waits for, while it does
    QString m_error;
};
