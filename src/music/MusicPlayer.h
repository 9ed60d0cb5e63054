#pragma once

#include "music/AbstractMusicPlayer.h"

class MusicPlaybackEngine;
class QThread;

// The background music player. Its calls return at once on the calling (GUI)
// thread: they update the status seen by status() and hand the work to an
// engine on the player's own thread, which decodes with libsndfile and plays
// through an AudioOutput. Failures (unreadable file, no sound output when a
// track starts) come back as failed() and leave the player closed; an output
// lost while a track plays is waited for (see MusicPlaybackEngine). Nothing
// here throws or blocks.
class MusicPlayer : public AbstractMusicPlayer
{
    Q_OBJECT

public:
    explicit MusicPlayer(QObject *parent = nullptr);
    // Stops the sound and ends the thread, waiting a bounded time for it.
    ~MusicPlayer() override;

    Status status() const override;
    bool open(const QString &path) override;
    QString errorText() const override { return m_error; }
    qint64 lengthMs() const override { return m_lengthMs; }
    bool play() override;
    bool pause() override;
    void setVolume(int left, int right) override;
    int leftVolume() const override { return m_left; }
    int rightVolume() const override { return m_right; }
    void setTrackGain(double db) override;
    void setDuck(double db) override;
    void close() override;

private:
    enum class State { Closed, Stopped, Playing, Paused };

    void onOpened(quint64 serial, const QString &path, qint64 lengthMs);
    void onFailed(quint64 serial, const QString &error);
    void onEnded(quint64 serial);

    QThread *m_thread;
    MusicPlaybackEngine *m_engine;
    State m_state = State::Closed;
    quint64 m_serial = 0;
    QString m_error;
    qint64 m_lengthMs = -1;
    int m_left = 100;
    int m_right = 100;
};
