// Background music played for real on the test sound server's null sink and
// measured from its monitor: what is heard after each music slot.
#include "SoundMeter.h"
#include "TestAudio.h"

#include "core/AppSettings.h"
#include "music/MusicController.h"
#include "music/MusicPlayer.h"
#include "support/TestLocations.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
constexpr double kSilence = 0.003;
}

class MusicPlaybackTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playIsHeardPauseSilencesAndPlayResumesWhereItPaused();
    void smallerAndNormalChangeTheHeardLevel();
    void inOrderWrapsToTheFirstTrack();
    void repeatOneRestartsTheSameTrack();
    void unreadableTracksAreSkipped();
    void emptyListPlaysNothing();
    void startUpPlaysOnlyWhenMusicStartsWithTheProgram_data();
    void startUpPlaysOnlyWhenMusicStartsWithTheProgram();
    void destroyingAPlayingPlayerStopsTheSoundPromptly();

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }
    void makeController();

    std::unique_ptr<TestLocations> m_locations;
    QTemporaryDir m_dir;
    SoundMeter m_meter;
    std::unique_ptr<MusicPlayer> m_player;
    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<MusicController> m_controller;
};

void MusicPlaybackTest::initTestCase()
{
    if (SoundMeter::sinkName().isEmpty())
        QSKIP("needs the test sound server: run under scripts/with-sound.sh");
    m_locations = std::make_unique<TestLocations>();
    QVERIFY(m_dir.isValid());
    // 1.2 s loud, then quiet: where playback resumes tells the two halves apart.
    QVERIFY(TestAudio::tone(file("loud.wav"), 1.2, 0.5));
    QVERIFY(TestAudio::tone(file("quiet.wav"), 6, 0.1));
    QVERIFY(TestAudio::concat({file("loud.wav"), file("quiet.wav")}, file("loud-then-quiet.mp3")));
    QVERIFY(TestAudio::tone(file("steady.mp3"), 8, 0.5));
    QVERIFY(TestAudio::tone(file("a.mp3"), 0.5, 0.4, 440));
    QVERIFY(TestAudio::tone(file("b.ogg"), 0.5, 0.4, 660));
    QVERIFY(TestAudio::tone(file("c.flac"), 0.5, 0.4, 880, 22050, 1));
    QFile text(file("not-music.mp3"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is a shopping list, not a song\n");
    text.close();
    QVERIFY(m_meter.start());
}

void MusicPlaybackTest::init()
{
    AppSettings::instance().resetToDefaults();
    makeController();
    // Let the sound of the previous test die away in the sink and the recorder.
    QVERIFY(m_meter.waitForQuiet(kSilence, 10000));
}

void MusicPlaybackTest::makeController()
{
    m_controller.reset();
    m_timer.reset();
    m_player.reset();
    m_player = std::make_unique<MusicPlayer>();
    m_timer = std::make_unique<QTimer>();
    m_controller = std::make_unique<MusicController>(m_player.get(), m_timer.get());
    connect(m_timer.get(), &QTimer::timeout, m_controller.get(), &MusicController::CheckMusicStatus);
}

void MusicPlaybackTest::cleanup()
{
    m_controller.reset();
    m_timer.reset();
    m_player.reset();
    AppSettings::instance().resetToDefaults();
}

void MusicPlaybackTest::playIsHeardPauseSilencesAndPlayResumesWhereItPaused()
{
    AppSettings::instance().musicList = {file("loud-then-quiet.mp3")};
    AppSettings::instance().musicVol = 100;
    QVERIFY(m_meter.level(300) < kSilence);

    m_controller->PlayMusic();
    QVERIFY(m_timer->isActive());
    const double loud = m_meter.loudestUntil(0.25, 10000);
    QVERIFY2(loud > 0.25, qPrintable(QString::number(loud)));

    // Well into the quiet part.
    const double quiet = m_meter.levelBetween(0.03, 0.12, 10000);
    QVERIFY2(quiet > 0.03 && quiet < 0.12, qPrintable(QString::number(quiet)));
    m_controller->PauseMusic();
    QVERIFY(!m_timer->isActive());
    QVERIFY(m_player->status().paused);
    QVERIFY(m_meter.waitForQuiet(kSilence, 10000));
    const double paused = m_meter.level(700);
    QVERIFY2(paused < kSilence, qPrintable(QString::number(paused)));
    QVERIFY(m_player->status().paused); // the poll does not move a paused player on

    QSignalSpy opened(m_player.get(), &AbstractMusicPlayer::opened);
    m_controller->PlayMusic();
    QVERIFY(m_timer->isActive());
    QVERIFY(m_player->status().playing);
    // The first sound, then half a second of what follows it.
    QVERIFY(m_meter.loudestUntil(0.03, 10000) > 0.03);
    const double resumed = m_meter.level(500);
    // From the start it would be loud again (~0.35); the quiet part is ~0.07.
    QVERIFY2(resumed > 0.03 && resumed < 0.12, qPrintable(QString::number(resumed)));
    QCOMPARE(opened.count(), 0);
}

void MusicPlaybackTest::smallerAndNormalChangeTheHeardLevel()
{
    AppSettings &settings = AppSettings::instance();
    settings.musicList = {file("steady.mp3")};
    settings.volume = 7;
    settings.musicVol = 80;

    m_controller->PlayMusic();
    QVERIFY(m_meter.loudestUntil(0.2, 10000) > 0.2);
    const double normal = m_meter.level(500);
    QVERIFY2(normal > 0.2, qPrintable(QString::number(normal)));

    m_controller->MusicSmaller();
    QCOMPARE(m_player->leftVolume(), 3);
    QCOMPARE(m_player->rightVolume(), 3);
    // What was already queued in the sink plays out first.
    const double small = m_meter.levelBetween(normal * 3.0 / 80 * 0.7, normal * 3.0 / 80 * 1.3, 10000);
    const double ratio = small / normal;
    QVERIFY2(ratio > 3.0 / 80 * 0.7 && ratio < 3.0 / 80 * 1.3,
             qPrintable(QStringLiteral("normal %1, smaller %2").arg(normal).arg(small)));

    m_controller->MusicNormal();
    QCOMPARE(m_player->leftVolume(), 80);
    QCOMPARE(m_player->rightVolume(), 80);
    const double back = m_meter.levelBetween(normal * 0.9, normal * 1.1, 10000);
    QVERIFY2(qAbs(back / normal - 1) < 0.1,
             qPrintable(QStringLiteral("normal %1, back %2").arg(normal).arg(back)));
}

void MusicPlaybackTest::inOrderWrapsToTheFirstTrack()
{
    AppSettings::instance().musicList = {file("a.mp3"), file("b.ogg"), file("c.flac")};
    QSignalSpy opened(m_player.get(), &AbstractMusicPlayer::opened);

    m_controller->PlayMusic();
    QVERIFY(m_meter.loudestUntil(0.1, 10000) > 0.1);
    QTRY_VERIFY_WITH_TIMEOUT(opened.count() >= 4, 15000);
    QStringList order;
    for (const QList<QVariant> &args : opened)
        order << args.at(0).toString().section('/', -1);
    QCOMPARE(order.mid(0, 4), QStringList({"a.mp3", "b.ogg", "c.flac", "a.mp3"}));
}

void MusicPlaybackTest::repeatOneRestartsTheSameTrack()
{
    AppSettings::instance().musicList = {file("a.mp3"), file("b.ogg")};
    AppSettings::instance().musicPlayType = 1;
    QSignalSpy opened(m_player.get(), &AbstractMusicPlayer::opened);
    QSignalSpy finished(m_player.get(), &AbstractMusicPlayer::finished);

    m_controller->PlayMusic();
    QTRY_VERIFY_WITH_TIMEOUT(opened.count() >= 3, 15000);
    QVERIFY(finished.count() >= 2);
    for (const QList<QVariant> &args : opened)
        QCOMPARE(args.at(0).toString(), file("a.mp3"));
    QCOMPARE(m_controller->currentIndex(), 0);
}

void MusicPlaybackTest::unreadableTracksAreSkipped()
{
    AppSettings::instance().musicList = {file("missing.mp3"), file("not-music.mp3"), file("a.mp3")};
    QSignalSpy failed(m_player.get(), &AbstractMusicPlayer::failed);
    QSignalSpy opened(m_player.get(), &AbstractMusicPlayer::opened);

    m_controller->PlayMusic();
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 5000);
    QCOMPARE(opened.at(0).at(0).toString(), file("a.mp3"));
    QCOMPARE(failed.count(), 2);
    QVERIFY2(failed.at(0).at(0).toString().contains("missing.mp3"),
             qPrintable(failed.at(0).at(0).toString()));
    QVERIFY2(failed.at(1).at(0).toString().contains("not-music.mp3"),
             qPrintable(failed.at(1).at(0).toString()));
    QVERIFY(m_meter.loudestUntil(0.1, 10000) > 0.1);
}

void MusicPlaybackTest::emptyListPlaysNothing()
{
    QSignalSpy opened(m_player.get(), &AbstractMusicPlayer::opened);
    m_controller->PlayMusic();
    QVERIFY(m_timer->isActive());
    const double heard = m_meter.level(1200); // two polls
    QVERIFY2(heard < kSilence, qPrintable(QString::number(heard)));
    QCOMPARE(opened.count(), 0);
    QVERIFY(!m_player->status().playing);
    QCOMPARE(m_controller->currentIndex(), 0);
}

void MusicPlaybackTest::startUpPlaysOnlyWhenMusicStartsWithTheProgram_data()
{
    QTest::addColumn<int>("startType");
    QTest::addColumn<bool>("heard");
    QTest::newRow("with the announcements") << 0 << false;
    QTest::newRow("from start-up") << 1 << true;
}

void MusicPlaybackTest::startUpPlaysOnlyWhenMusicStartsWithTheProgram()
{
    QFETCH(int, startType);
    QFETCH(bool, heard);
    AppSettings::instance().musicList = {file("steady.mp3"), file("a.mp3")};
    AppSettings::instance().musicStartType = startType;

    m_controller->startUp();
    QCOMPARE(m_controller->currentIndex(), 0);
    QCOMPARE(m_timer->isActive(), heard);
    const double level = heard ? m_meter.loudestUntil(0.1, 10000) : m_meter.level(800);
    QVERIFY2(heard ? level > 0.1 : level < kSilence, qPrintable(QString::number(level)));
}

void MusicPlaybackTest::destroyingAPlayingPlayerStopsTheSoundPromptly()
{
    AppSettings::instance().musicList = {file("steady.mp3")};
    m_controller->PlayMusic();
    QVERIFY(m_meter.loudestUntil(0.1, 10000) > 0.1);

    QElapsedTimer took;
    took.start();
    m_controller.reset();
    m_player.reset();
    QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
    QVERIFY(m_meter.waitForQuiet(kSilence, 5000));
    const double after = m_meter.level(500);
    QVERIFY2(after < kSilence, qPrintable(QString::number(after)));
}

QTEST_GUILESS_MAIN(MusicPlaybackTest)
#include "tst_MusicPlayback.moc"
