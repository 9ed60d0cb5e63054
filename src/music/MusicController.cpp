#include "music/MusicController.h"

#include "core/AppSettings.h"
#include "log/Log.h"
#include "music/AbstractMusicPlayer.h"
#include "music/LoudnessScanner.h"
#include "music/MusicLevel.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdlib>
#include <mutex>

namespace {
int seededRand()
{
    // Unseeded, rand() gives the same "random" order at every start.
    static std::once_flag seeded;
    std::call_once(seeded, [] { std::srand(QRandomGenerator::system()->generate()); });
    return std::rand();
}
} // namespace

MusicController::MusicController(AbstractMusicPlayer *player, QTimer *pollTimer, QObject *parent)
    : QObject(parent), m_player(player), m_pollTimer(pollTimer), m_random(seededRand)
{
    connect(m_player, &AbstractMusicPlayer::opened, this, &MusicController::onOpened);
    connect(m_player, &AbstractMusicPlayer::failed, this, &MusicController::onFailed);
    connect(m_player, &AbstractMusicPlayer::finished, this, [this] { m_failedPaths.clear(); });
}

void MusicController::setLoudness(LoudnessScanner *scanner)
{
    if (m_loudness)
        disconnect(m_loudness, nullptr, this, nullptr);
    m_loudness = scanner;
    if (m_loudness)
        connect(m_loudness, &LoudnessScanner::measured, this, &MusicController::onMeasured);
}

double MusicController::trackGainDb(const QString &path) const
{
    const bool even = AppSettings::instance().musicEvenLoudness.load() != 0;
    if (!m_loudness)
        return 0.0;
    return MusicLevel::trackGainDb(m_loudness->lookup(path), even);
}

void MusicController::setRandomSource(RandomSource source)
{
    m_random = std::move(source);
}

int MusicController::randomTrack(int r, int trackCount)
{
    return static_cast<int>((static_cast<qint64>(r) * 100000) % trackCount);
}

void MusicController::startUp()
{
    const AppSettings &settings = AppSettings::instance();
    const int count = static_cast<int>(settings.musicList.size());
    const bool random = settings.musicOrder() == AppSettings::MusicOrder::Random;
    m_index = (random && count > 0) ? randomTrack(m_random(), count) : 0;
    if (settings.musicStart() == AppSettings::MusicStart::FromStartUp)
        PlayMusic(); // starts the poll as well
}

void MusicController::settingsSaved(bool announcing)
{
    const AppSettings &settings = AppSettings::instance();
    const AbstractMusicPlayer::Status status = m_player->status();
    if (settings.musicStart() == AppSettings::MusicStart::FromStartUp) {
        if (!status.playing || status.paused)
            PlayMusic();
    } else if (!announcing && status.playing && !status.paused) {
        PauseMusic();
    }
}

void MusicController::PlayMusic()
{
    m_pollTimer->start(kPollIntervalMs);

    const AbstractMusicPlayer::Status status = m_player->status();
    if (status.paused) {
        qDebug() << "status switch from pause to play";
        m_player->play();
        return;
    }
    if (status.playing)
        return;

    const AppSettings &settings = AppSettings::instance();
    const QStringList list = settings.musicList;
    if (m_index < 0 || m_index >= list.size())
        return;

    const int volume = settings.musicVol;
    m_player->setVolume(volume, volume);
    const QString path = list.at(m_index);
    // The measurement never holds up a track: an unmeasured one starts at
    // the safe guess, and the whole list is measured meanwhile.
    if (m_loudness)
        m_loudness->request(list);
    m_openPath = path;
    m_player->setTrackGain(trackGainDb(path));
    if (!m_player->open(path)) {
        onFailed(m_player->errorText());
        return;
    }
    qDebug().noquote() << QString::asprintf("play music: index = %d, name = %s", m_index,
                                            path.toUtf8().constData());
    m_player->play();
}

void MusicController::PauseMusic()
{
    m_pollTimer->stop();
    m_player->pause();
}

void MusicController::MusicSmaller()
{
    const double depth = MusicLevel::duckDb(AppSettings::instance().musicDuckDb);
    if (depth > 0) {
        m_player->setDuck(depth);
        return;
    }
    // The old rule: half the speech volume setting (0..10), so 0..5 on the
    // player's scale: the music all but disappears under the announcement.
    const int volume = AppSettings::instance().volume / 2;
    m_player->setVolume(volume, volume);
}

void MusicController::MusicNormal()
{
    m_player->setDuck(0);
    const int volume = AppSettings::instance().musicVol;
    m_player->setVolume(volume, volume);
}

void MusicController::onMeasured(const QString &path)
{
    // Measured while it plays: it moves to its level in a short fade.
    if (path == m_openPath && (m_player->status().playing || m_player->status().paused))
        m_player->setTrackGain(trackGainDb(path));
}

void MusicController::CheckMusicStatus()
{
    if (m_player->status().playing)
        return;

    const AppSettings &settings = AppSettings::instance();
    const int count = static_cast<int>(settings.musicList.size());
    switch (settings.musicOrder()) {
    case AppSettings::MusicOrder::InOrder:
        m_index = m_index + 1 < count ? m_index + 1 : 0;
        break;
    case AppSettings::MusicOrder::Random:
        if (count > 0)
            m_index = randomTrack(m_random(), count);
        break;
    case AppSettings::MusicOrder::RepeatOne:
        break; // the same track again
    }
    PlayMusic();
}

void MusicController::onOpened(const QString &, qint64 lengthMs)
{
    if (lengthMs < 0) {
        qDebug().noquote() << "Length: unknown\n";
        return;
    }
    const auto ms = static_cast<unsigned>(lengthMs % 1000);
    const auto totalSeconds = static_cast<unsigned long long>(lengthMs / 1000);
    qDebug().noquote() << QString::asprintf(
        "Length: %02u:%02u:%02u:%03u\n", static_cast<unsigned>(totalSeconds / 3600),
        static_cast<unsigned>(totalSeconds / 60 % 60), static_cast<unsigned>(totalSeconds % 60), ms);
}

void MusicController::onFailed(const QString &error)
{
    // The poll retries every half second (the same file under repeat one, the
    // whole list when there is no sound output): report each track once, on
    // the console as in the log.
    const AppSettings &settings = AppSettings::instance();
    const QString path =
        m_index >= 0 && m_index < settings.musicList.size() ? settings.musicList.at(m_index) : QString();
    if (!m_failedPaths.contains(path)) {
        m_failedPaths.insert(path);
        qDebug().noquote() << QString::asprintf("Error: %s", error.toUtf8().constData());
        WLOG(LogWarning, "background music skipped: %s", error.toUtf8().constData());
    }
    m_player->close();
}
