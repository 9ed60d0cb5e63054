#pragma once

#include "music/AbstractMusicPlayer.h"

#include <QSet>
#include <QStringList>

// A test double for the music player: records every call as a line of `calls`
// ("volume 80 80", "open /m/a.mp3", "play", "pause", "close"), plays until the
// test ends the track, and fails to open the files the test names, either at
// once (open() returns false) or later through failed(), as the real player does.
class FakeMusicPlayer : public AbstractMusicPlayer
{
    Q_OBJECT

public:
    using AbstractMusicPlayer::AbstractMusicPlayer;

    Status status() const override { return m_status; }
    bool open(const QString &path) override;
    QString errorText() const override { return m_error; }
    qint64 lengthMs() const override { return m_open ? 61001 : -1; }
    bool play() override;
    bool pause() override;
    void setVolume(int left, int right) override;
    int leftVolume() const override { return m_left; }
    int rightVolume() const override { return m_right; }
    // Kept apart from `calls`: the gains have their own checks.
    void setTrackGain(double db) override { trackGainDb = db; }
    void setDuck(double db) override { duckDb = db; }
    void close() override;

    // The current track plays to its end.
    void endTrack();

    QStringList calls;
    double trackGainDb = 0.0;
    double duckDb = 0.0;
    QSet<QString> refused;      // open() says no
    QSet<QString> failingLater; // open() says yes, failed() follows

private:
    Status m_status;
    bool m_open = false;
    QString m_error;
    int m_left = 100;
    int m_right = 100;
};
