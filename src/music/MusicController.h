#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class AbstractMusicPlayer;
class LoudnessScanner;
class QTimer;

// The logic behind the main window's music slots: which track plays, when the
// next one starts, and how loud. It reads the music settings at every call, so
// edits in the music manager apply from the next call or track on. The poll
// timer belongs to the window (its timeout reaches CheckMusicStatus through
// the window's slot); this class only starts and stops it.
class MusicController : public QObject
{
    Q_OBJECT

public:
    // Returns a value in 0..RAND_MAX, like the C library's rand().
    using RandomSource = std::function<int()>;

    static constexpr int kPollIntervalMs = 500;

    // Neither `player` nor `pollTimer` is owned.
    MusicController(AbstractMusicPlayer *player, QTimer *pollTimer, QObject *parent = nullptr);

    // Where the tracks' loudness comes from (not owned). Without one every
    // track plays at the level it was recorded at.
    void setLoudness(LoudnessScanner *scanner);
    // The gain (dB) the track at `path` plays with now.
    double trackGainDb(const QString &path) const;

    // Replaces the random numbers of random play (tests); the default is rand(),
    // seeded once per process so that every start plays a different order.
    void setRandomSource(RandomSource source);

    int currentIndex() const { return m_index; }
    void setCurrentIndex(int index) { m_index = index; }

    // A random track of `trackCount`: (r * 100000) mod n in 64-bit arithmetic,
    // so the result always lies in 0..n-1. trackCount must be positive.
    static int randomTrack(int r, int trackCount);
    // At program start: picks the first track (a random one when the music
    // plays at random, else the first) and, when the music plays from
    // start-up, starts it and the poll.
    void startUp();
    // The music manager's settings were saved: music that plays from start-up
    // starts now, and music that now goes with the announcements stops unless
    // `announcing` (some mode is speaking and wants it).
    void settingsSaved(bool announcing);

public slots:
    void PlayMusic();
    void PauseMusic();
    void MusicSmaller();
    void MusicNormal();
    void CheckMusicStatus();

private:
    void onOpened(const QString &path, qint64 lengthMs);
    void onFailed(const QString &error);
    void onMeasured(const QString &path);

    AbstractMusicPlayer *m_player;
    QTimer *m_pollTimer;
    RandomSource m_random;
    int m_index = 0;
    LoudnessScanner *m_loudness = nullptr;
    QString m_openPath; // the track opened last
    // Tracks that failed since music was last heard to the end of a track; each
    // is logged once, not at every retry of the poll.
    QSet<QString> m_failedPaths;
};
