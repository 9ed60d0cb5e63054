// The logic of the main window's music slots, driven against a player double:
// which track is opened when, at what volume, and what a failure does.
#include "FakeMusicPlayer.h"

#include "core/AppSettings.h"
#include "music/MusicController.h"
#include "support/TestLocations.h"

#include <QFile>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <climits>
#include <cstdlib>
#include <memory>

class MusicControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void randomTrackUses64BitArithmetic_data();
    void randomTrackUses64BitArithmetic();
    void randomPlayStaysInRange();
    void playOpensTheCurrentTrackAtMusicVolume();
    void playResumesAPausedPlayerWithoutOpening();
    void playLeavesAPlayingPlayerAlone();
    void playWithoutATrackOnlyStartsThePoll_data();
    void playWithoutATrackOnlyStartsThePoll();
    void pauseStopsThePollAndPauses();
    void pollChoosesTheNextTrack_data();
    void pollChoosesTheNextTrack();
    void pollLeavesAPlayingTrackAlone();
    void smallerAndNormalSetThePlayerVolume_data();
    void smallerAndNormalSetThePlayerVolume();
    void failedTrackIsClosedAndSkippedByThePoll();
    void refusedTrackIsClosedAndSkippedByThePoll();
    void repeatOneRetriesAFailingTrackAndLogsItOnce();
    void failuresAreLoggedOncePerTrackUntilATrackIsHeard();
    void startUp_data();
    void startUp();
    void savedSettingsApplyAtOnce();

private:
    void useList(int count);
    QString track(int i) const { return QStringLiteral("/music/track%1.mp3").arg(i); }

    std::unique_ptr<TestLocations> m_locations;
    std::unique_ptr<FakeMusicPlayer> m_player;
    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<MusicController> m_controller;
    QList<int> m_randoms; // handed out in order by the random source
    int m_randomCalls = 0;
};

void MusicControllerTest::init()
{
    m_locations = std::make_unique<TestLocations>();
    AppSettings::instance().resetToDefaults();
    m_player = std::make_unique<FakeMusicPlayer>();
    m_timer = std::make_unique<QTimer>();
    m_controller = std::make_unique<MusicController>(m_player.get(), m_timer.get());
    m_randoms.clear();
    m_randomCalls = 0;
    m_controller->setRandomSource([this] {
        ++m_randomCalls;
        return m_randoms.isEmpty() ? 0 : m_randoms.takeFirst();
    });
}

void MusicControllerTest::cleanup()
{
    m_controller.reset();
    m_timer.reset();
    m_player.reset();
    AppSettings::instance().resetToDefaults();
    m_locations.reset();
}

void MusicControllerTest::useList(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << track(i);
    AppSettings::instance().musicList = list;
}

void MusicControllerTest::randomTrackUses64BitArithmetic_data()
{
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    // In 32 bits, r * 100000 overflows for all but small r and turns negative.
    QTest::newRow("RAND_MAX of 7") << 2147483647 << 7 << 5;
    QTest::newRow("RAND_MAX of 13") << 2147483647 << 13 << 1;
    QTest::newRow("glibc's first rand() of 7") << 1804289383 << 7 << 5;
    QTest::newRow("of 9") << 846930886 << 9 << 7;
    QTest::newRow("small r") << 1 << 3 << 1;
    QTest::newRow("zero") << 0 << 5 << 0;
    QTest::newRow("one track") << 2147483647 << 1 << 0;
}

void MusicControllerTest::randomTrackUses64BitArithmetic()
{
    QFETCH(int, r);
    QFETCH(int, count);
    QFETCH(int, expected);
    QCOMPARE(MusicController::randomTrack(r, count), expected);
}

void MusicControllerTest::randomPlayStaysInRange()
{
    // The production random source: rand(), seeded.
    MusicController controller(m_player.get(), m_timer.get());
    useList(7);
    AppSettings::instance().musicPlayType = 2;
    QSet<int> seen;
    for (int i = 0; i < 500; ++i) {
        m_player->endTrack();
        controller.CheckMusicStatus();
        QVERIFY2(controller.currentIndex() >= 0 && controller.currentIndex() < 7,
                 qPrintable(QString::number(controller.currentIndex())));
        seen << controller.currentIndex();
    }
    QCOMPARE(seen.size(), 7);
}

void MusicControllerTest::playOpensTheCurrentTrackAtMusicVolume()
{
    useList(3);
    AppSettings::instance().musicVol = 80;
    m_controller->setCurrentIndex(1);
    m_controller->PlayMusic();
    QCOMPARE(m_player->calls, QStringList({"volume 80 80", "open " + track(1), "play"}));
    QVERIFY(m_timer->isActive());
    QCOMPARE(m_timer->interval(), 500);
    QVERIFY(m_player->status().playing);
}

void MusicControllerTest::playResumesAPausedPlayerWithoutOpening()
{
    useList(3);
    m_controller->PlayMusic();
    m_controller->PauseMusic();
    m_player->calls.clear();

    m_controller->PlayMusic();
    QCOMPARE(m_player->calls, QStringList({"play"}));
    QVERIFY(m_timer->isActive());
    QVERIFY(m_player->status().playing);
}

void MusicControllerTest::playLeavesAPlayingPlayerAlone()
{
    useList(3);
    m_controller->PlayMusic();
    m_player->calls.clear();
    m_controller->PlayMusic();
    QCOMPARE(m_player->calls, QStringList());
    QVERIFY(m_timer->isActive());
}

void MusicControllerTest::playWithoutATrackOnlyStartsThePoll_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::newRow("empty list") << 0 << 0;
    QTest::newRow("list shorter than the index") << 2 << 2;
}

void MusicControllerTest::playWithoutATrackOnlyStartsThePoll()
{
    QFETCH(int, count);
    QFETCH(int, index);
    useList(count);
    m_controller->setCurrentIndex(index);
    m_controller->PlayMusic();
    QCOMPARE(m_player->calls, QStringList());
    QVERIFY(m_timer->isActive());
}

void MusicControllerTest::pauseStopsThePollAndPauses()
{
    useList(1);
    m_controller->PlayMusic();
    m_player->calls.clear();
    m_controller->PauseMusic();
    QVERIFY(!m_timer->isActive());
    QCOMPARE(m_player->calls, QStringList({"pause"}));
    QVERIFY(m_player->status().paused);
}

void MusicControllerTest::pollChoosesTheNextTrack_data()
{
    QTest::addColumn<int>("playType");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("random");
    QTest::addColumn<int>("next");
    QTest::addColumn<bool>("opens");

    QTest::newRow("in order: next") << 0 << 3 << 0 << 0 << 1 << true;
    QTest::newRow("in order: last wraps to first") << 0 << 3 << 2 << 0 << 0 << true;
    QTest::newRow("in order: list shrank below index") << 0 << 3 << 5 << 0 << 0 << true;
    QTest::newRow("in order: empty list") << 0 << 0 << 0 << 0 << 0 << false;
    QTest::newRow("repeat one: same") << 1 << 3 << 1 << 0 << 1 << true;
    QTest::newRow("repeat one: list shrank, silent") << 1 << 3 << 5 << 0 << 5 << false;
    QTest::newRow("random") << 2 << 7 << 0 << 2147483647 << 5 << true;
    QTest::newRow("random: list shrank") << 2 << 3 << 9 << 1 << 1 << true;
    QTest::newRow("random: empty list keeps index") << 2 << 0 << 4 << 1 << 4 << false;
    QTest::newRow("unknown type repeats") << 7 << 3 << 2 << 0 << 2 << true;
}

void MusicControllerTest::pollChoosesTheNextTrack()
{
    QFETCH(int, playType);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(int, random);
    QFETCH(int, next);
    QFETCH(bool, opens);
    useList(count);
    AppSettings::instance().musicPlayType = playType;
    m_controller->setCurrentIndex(index);
    m_randoms = {random};

    m_controller->CheckMusicStatus();
    QCOMPARE(m_controller->currentIndex(), next);
    QCOMPARE(m_player->calls.contains("open " + track(next)), opens);
    QCOMPARE(m_player->status().playing, opens);
    QCOMPARE(m_randomCalls, playType == 2 && count > 0 ? 1 : 0);
}

void MusicControllerTest::pollLeavesAPlayingTrackAlone()
{
    useList(3);
    m_controller->PlayMusic();
    m_player->calls.clear();
    for (int i = 0; i < 5; ++i)
        m_controller->CheckMusicStatus();
    QCOMPARE(m_player->calls, QStringList());
    QCOMPARE(m_controller->currentIndex(), 0);

    m_player->endTrack();
    m_controller->CheckMusicStatus();
    QCOMPARE(m_controller->currentIndex(), 1);
    QVERIFY(m_player->calls.contains("open " + track(1)));
}

void MusicControllerTest::smallerAndNormalSetThePlayerVolume_data()
{
    QTest::addColumn<int>("speechVolume");
    QTest::addColumn<int>("musicVolume");
    QTest::addColumn<int>("smaller");
    QTest::newRow("7 and 80") << 7 << 80 << 3;
    QTest::newRow("loudest speech") << 10 << 50 << 5;
    QTest::newRow("1 rounds to 0") << 1 << 100 << 0;
    QTest::newRow("silent music") << 6 << 0 << 3;
}

void MusicControllerTest::smallerAndNormalSetThePlayerVolume()
{
    QFETCH(int, speechVolume);
    QFETCH(int, musicVolume);
    QFETCH(int, smaller);
    AppSettings::instance().volume = speechVolume;
    AppSettings::instance().musicVol = musicVolume;

    m_controller->MusicSmaller();
    QCOMPARE(m_player->leftVolume(), smaller);
    QCOMPARE(m_player->rightVolume(), smaller);
    m_controller->MusicNormal();
    QCOMPARE(m_player->leftVolume(), musicVolume);
    QCOMPARE(m_player->rightVolume(), musicVolume);
}

void MusicControllerTest::failedTrackIsClosedAndSkippedByThePoll()
{
    useList(3);
    m_player->failingLater << track(0);
    m_controller->PlayMusic();
    QTRY_VERIFY(m_player->calls.contains("close"));
    QCOMPARE(m_player->calls.count("close"), 1);
    QVERIFY(!m_player->status().playing);
    QVERIFY(m_timer->isActive());

    m_player->calls.clear();
    m_controller->CheckMusicStatus();
    QCOMPARE(m_controller->currentIndex(), 1);
    QCOMPARE(m_player->calls, QStringList({"volume 50 50", "open " + track(1), "play"}));
}

void MusicControllerTest::refusedTrackIsClosedAndSkippedByThePoll()
{
    useList(2);
    m_player->refused << track(0);
    m_controller->PlayMusic();
    QCOMPARE(m_player->calls, QStringList({"volume 50 50", "open " + track(0), "close"}));
    QVERIFY(m_timer->isActive());
    m_controller->CheckMusicStatus();
    QCOMPARE(m_controller->currentIndex(), 1);
    QVERIFY(m_player->status().playing);
}

void MusicControllerTest::repeatOneRetriesAFailingTrackAndLogsItOnce()
{
    useList(2);
    AppSettings::instance().musicPlayType = 1;
    m_player->failingLater << track(0);
    m_controller->PlayMusic();
    for (int i = 0; i < 4; ++i) {
        QTRY_COMPARE(m_player->calls.count("close"), i + 1);
        m_controller->CheckMusicStatus();
    }
    QCOMPARE(m_player->calls.count("open " + track(0)), 5);
    QCOMPARE(m_controller->currentIndex(), 0);

    QFile log(m_locations->logFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()).count("background music skipped"), 1);
}

void MusicControllerTest::failuresAreLoggedOncePerTrackUntilATrackIsHeard()
{
    const auto logged = [this] {
        QFile log(m_locations->logFile());
        return log.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(log.readAll()).count("background music skipped")
                   : 0;
    };
    // As without a sound server: every track fails, the poll cycles through the list.
    useList(3);
    for (int i = 0; i < 3; ++i)
        m_player->failingLater << track(i);
    m_controller->PlayMusic();
    for (int i = 1; i <= 6; ++i) {
        QTRY_COMPARE(m_player->calls.count("close"), i);
        m_controller->CheckMusicStatus();
    }
    QCOMPARE(m_player->calls.count("open " + track(0)), 3);
    QCOMPARE(logged(), 3);

    // Music was heard again: a new failure is news.
    m_player->failingLater.remove(track(1));
    QTRY_COMPARE(m_player->calls.count("close"), 7);
    m_controller->CheckMusicStatus();
    QCOMPARE(m_controller->currentIndex(), 1);
    QVERIFY(m_player->status().playing);
    m_player->endTrack();
    m_controller->CheckMusicStatus();
    QTRY_COMPARE(m_player->calls.count("close"), 8);
    QCOMPARE(logged(), 4);
}

void MusicControllerTest::startUp_data()
{
    QTest::addColumn<int>("startType");
    QTest::addColumn<int>("playType");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("plays");
    QTest::newRow("with the announcements") << 0 << 0 << 3 << 0 << false;
    QTest::newRow("with the announcements, random") << 0 << 2 << 7 << 5 << false;
    QTest::newRow("from start-up") << 1 << 0 << 3 << 0 << true;
    QTest::newRow("from start-up, repeat one") << 1 << 1 << 3 << 0 << true;
    QTest::newRow("from start-up, random") << 1 << 2 << 7 << 5 << true;
    QTest::newRow("from start-up, random, empty list") << 1 << 2 << 0 << 0 << false;
}

void MusicControllerTest::startUp()
{
    QFETCH(int, startType);
    QFETCH(int, playType);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(bool, plays);
    useList(count);
    AppSettings::instance().musicStartType = startType;
    AppSettings::instance().musicPlayType = playType;
    m_randoms = {RAND_MAX};

    m_controller->startUp();
    QCOMPARE(m_controller->currentIndex(), index);
    QCOMPARE(m_player->status().playing, plays);
    if (plays)
        QVERIFY(m_player->calls.contains("open " + track(index)));
    QCOMPARE(m_timer->isActive(), startType == 1);
    QCOMPARE(m_randomCalls, playType == 2 && count > 0 ? 1 : 0);
}

void MusicControllerTest::savedSettingsApplyAtOnce()
{
    useList(2);
    AppSettings &settings = AppSettings::instance();
    settings.musicStartType = 0; // with the announcements
    m_controller->startUp();
    QVERIFY(!m_player->status().playing);

    // 开机就播放 saved: the music starts now, not at the next start.
    settings.musicStartType = 1;
    m_controller->settingsSaved(false);
    QVERIFY(m_player->status().playing);
    QVERIFY(m_player->calls.contains("open " + track(0)));
    QVERIFY(m_timer->isActive());
    // Saved again: the track playing goes on.
    const qsizetype calls = m_player->calls.size();
    m_controller->settingsSaved(false);
    QCOMPARE(m_player->calls.size(), calls);

    // Back to the announcements: it stops unless one is being made.
    settings.musicStartType = 0;
    m_controller->settingsSaved(true);
    QVERIFY(m_player->status().playing && !m_player->status().paused);
    m_controller->settingsSaved(false);
    QVERIFY(m_player->status().paused || !m_player->status().playing);
    QVERIFY(!m_timer->isActive());
}

QTEST_GUILESS_MAIN(MusicControllerTest)
#include "tst_MusicController.moc"
