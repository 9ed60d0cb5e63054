// With no sound server to play to, the music player reports the failure, the
// poll moves on, and the program exits without hanging.
#include "TestAudio.h"

#include "core/AppSettings.h"
#include "music/MusicController.h"
#include "music/MusicPlayer.h"
#include "support/TestLocations.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class MusicWithoutSoundServerTest : public QObject
{
    Q_OBJECT

private slots:
    void failureIsReportedAndThePollMovesOn();
};

void MusicWithoutSoundServerTest::failureIsReportedAndThePollMovesOn()
{
    TestLocations locations;
    QTemporaryDir dir;
    QVERIFY(TestAudio::tone(dir.filePath("a.mp3"), 2, 0.5));
    QVERIFY(TestAudio::tone(dir.filePath("b.wav"), 2, 0.5));
    AppSettings::instance().musicList = {dir.filePath("a.mp3"), dir.filePath("b.wav")};

    auto *player = new MusicPlayer;
    QTimer timer;
    MusicController controller(player, &timer);
    QObject::connect(&timer, &QTimer::timeout, &controller, &MusicController::CheckMusicStatus);
    QSignalSpy failed(player, &AbstractMusicPlayer::failed);
    QSignalSpy opened(player, &AbstractMusicPlayer::opened);

    QElapsedTimer took;
    took.start();
    controller.PlayMusic();
    QVERIFY2(took.elapsed() < 100, qPrintable(QString::number(took.elapsed())));

    QTRY_VERIFY_WITH_TIMEOUT(failed.count() >= 2, 15000);
    QVERIFY2(!player->errorText().isEmpty(), "no error text");
    QVERIFY2(opened.count() >= 2, "the files themselves are fine");
    // Both tracks were tried: the poll moved on after the first failure.
    QCOMPARE(opened.at(0).at(0).toString(), dir.filePath("a.mp3"));
    QCOMPARE(opened.at(1).at(0).toString(), dir.filePath("b.wav"));

    took.restart();
    delete player;
    QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
}

QTEST_GUILESS_MAIN(MusicWithoutSoundServerTest)
#include "tst_MusicWithoutSoundServer.moc"
