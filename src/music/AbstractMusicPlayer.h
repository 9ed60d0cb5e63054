#pragma once

#include <QObject>
#include <QString>

// What the main window's music slots need from a player: status, open with
// format detection, error text, length, play or resume, pause keeping the
// position, a volume per channel on a 0..100 scale, and gains in dB for the
// track's loudness and for lowering the music under an announcement. MusicPlayer is the
// real one; tests drive the slots' logic with a double.
class AbstractMusicPlayer : public QObject
{
    Q_OBJECT

public:
    struct Status
    {
        bool playing = false;
        bool paused = false;
    };

    using QObject::QObject;
    ~AbstractMusicPlayer() override = default;

    virtual Status status() const = 0;
    // Opens a file, recognising its format from its contents. Returns false
    // when the request is refused at once; a player that opens in the
    // background reports a later failure through failed().
    virtual bool open(const QString &path) = 0;
    // The last failure, for the operator's eyes.
    virtual QString errorText() const = 0;
    // Length of the opened stream in milliseconds, -1 while unknown.
    virtual qint64 lengthMs() const = 0;
    // Starts the opened stream, or resumes a paused one.
    virtual bool play() = 0;
    // Pauses, keeping the position.
    virtual bool pause() = 0;
    // 0..100 for each channel; values outside are clamped.
    virtual void setVolume(int left, int right) = 0;
    virtual int leftVolume() const = 0;
    virtual int rightVolume() const = 0;
    // A gain in dB on top of the volume for the track that is open or opens
    // next: what brings it to the common loudness. A change while a track
    // plays fades in, as every level change does.
    virtual void setTrackGain(double db) = 0;
    // How far the music is lowered under an announcement, in dB (0: not).
    virtual void setDuck(double db) = 0;
    // Forgets the opened stream.
    virtual void close() = 0;

signals:
    // The stream of open() is ready; its length in milliseconds (-1 if unknown).
    void opened(const QString &path, qint64 lengthMs);
    // Opening or playing the current stream failed; the player is closed.
    void failed(const QString &error);
    // The current stream played to its end.
    void finished();
};
