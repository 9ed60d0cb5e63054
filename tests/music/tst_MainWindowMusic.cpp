// The main window with its music: start-up music from the settings, the music
// slots as the modes reach them, and a prompt exit while music plays.
#include "SoundMeter.h"
#include "TestAudio.h"

#include "app/Ostrevan.h"
#include "common/AppPaths.h"
#include "core/AppSettings.h"
#include "music/MusicController.h"
#include "station/Station.h"
#include "support/TestLocations.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
constexpr double kSilence = 0.003;
}

class MainWindowMusicTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startUpMusicFollowsTheSettings_data();
    void startUpMusicFollowsTheSettings();

private:
    void writeSettings(int startType);

    QTemporaryDir m_dir;
    SoundMeter m_meter;
};

void MainWindowMusicTest::initTestCase()
{
    if (SoundMeter::sinkName().isEmpty())
        QSKIP("needs the test sound server: run under scripts/with-sound.sh");
    Q_INIT_RESOURCE(ostrevan);
    QVERIFY(TestAudio::tone(m_dir.filePath("first.mp3"), 8, 0.5));
    QVERIFY(TestAudio::tone(m_dir.filePath("second.mp3"), 8, 0.2));
    QVERIFY(m_meter.start());
}

void MainWindowMusicTest::writeSettings(int startType)
{
    // Both in the file the settings page loads and in the values it loads them into.
    AppSettings &settings = AppSettings::instance();
    settings.resetToDefaults();
    settings.volume = 10;
    settings.musicVol = 90;
    settings.musicStartType = startType;
    settings.smallWhenPlaying = 1;
    // The levels below are the tracks' own: the first is told from the
    // second by its loudness, which evening it out would take away.
    settings.musicEvenLoudness = 0;
    settings.musicList = {m_dir.filePath("first.mp3"), m_dir.filePath("second.mp3")};
    QFile file(AppPaths::settingsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<settings yusheng=\"xf_xiaoyan\" speed=\"6\" volume=\"10\">\n"
                              "    <musicConfig musicVol=\"90\" musicPlayType=\"0\" musicStartType=\"%1\" "
                              "smallWhenPlaying=\"1\" evenLoudness=\"0\">\n"
                              "        <music name=\"%2\"/>\n"
                              "        <music name=\"%3\"/>\n"
                              "    </musicConfig>\n"
                              "</settings>\n")
                   .arg(startType)
                   .arg(m_dir.filePath("first.mp3"), m_dir.filePath("second.mp3"))
                   .toUtf8());
}

void MainWindowMusicTest::startUpMusicFollowsTheSettings_data()
{
    QTest::addColumn<int>("startType");
    QTest::newRow("music with the announcements") << 0;
    QTest::newRow("music from start-up") << 1;
}

void MainWindowMusicTest::startUpMusicFollowsTheSettings()
{
    QFETCH(int, startType);
    TestLocations locations;
    writeSettings(startType);

    auto window = std::make_unique<Ostrevan>();
    if (startType == 0) {
        const double atStart = m_meter.level(900);
        QVERIFY2(atStart < kSilence, qPrintable(QString::number(atStart)));
        // A mode starting to speak starts the music.
        QVERIFY(QMetaObject::invokeMethod(window->station()->music(), "PlayMusic"));
        const double started = m_meter.loudestUntil(0.2, 10000);
        QVERIFY2(started > 0.2, qPrintable(QString::number(started)));
    } else {
        // The first track (0.5 full scale at volume 90: ~0.32), not the quieter second.
        const double atStart = m_meter.loudestUntil(0.25, 10000);
        QVERIFY2(atStart > 0.25, qPrintable(QString::number(atStart)));
    }

    // Ducked under an announcement: volume 10 / 2 = 5 on the player.
    QVERIFY(QMetaObject::invokeMethod(window->station()->music(), "MusicSmaller"));
    const double ducked = m_meter.levelBetween(0.005, 0.03, 10000);
    QVERIFY2(ducked > 0.005 && ducked < 0.03, qPrintable(QString::number(ducked)));
    QVERIFY(QMetaObject::invokeMethod(window->station()->music(), "MusicNormal"));
    QVERIFY(m_meter.loudestUntil(0.25, 10000) > 0.25);

    QVERIFY(QMetaObject::invokeMethod(window->station()->music(), "PauseMusic"));
    QVERIFY(m_meter.waitForQuiet(kSilence, 10000));
    const double paused = m_meter.level(600);
    QVERIFY2(paused < kSilence, qPrintable(QString::number(paused)));

    QVERIFY(QMetaObject::invokeMethod(window->station()->music(), "PlayMusic"));
    QVERIFY(m_meter.loudestUntil(0.25, 10000) > 0.25);
    QElapsedTimer closing;
    closing.start();
    window.reset();
    QVERIFY2(closing.elapsed() < 4000, qPrintable(QString::number(closing.elapsed())));
    QTest::qWait(100);
    QVERIFY(m_meter.level(400) < kSilence);
}

QTEST_MAIN(MainWindowMusicTest)
#include "tst_MainWindowMusic.moc"
