// The sound server dies while announcements loop and music plays, and comes
// back on the same socket after a short and after a long outage: both must be
// heard again within 5 s of the server answering, the music where it stopped,
// and the announcements must keep their timing and reports meanwhile.
#include "../music/TestAudio.h"
#include "AnnouncementLoop.h"
#include "PulseServer.h"
#include "ToneMeter.h"

#include "core/AppSettings.h"
#include "music/MusicPlayer.h"
#include "support/TestLocations.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
constexpr double kSpeechHz = 440;
constexpr double kMusicStartHz = 1000; // the first 2 s of the track
constexpr double kMusicHz = 2000;      // the rest of it
constexpr double kHeard = 0.05;        // each tone is played at 0.3
constexpr int kWindowMs = 250;

// Listens until both the announcements and the music's later part have been
// heard, at most `ms`; returns the time each took (-1: not heard) and whether
// the track's start was heard again.
struct Heard
{
    qint64 speechMs = -1;
    qint64 musicMs = -1;
    bool musicStartAgain = false;
};
Heard listen(ToneMeter &meter, const QElapsedTimer &since, qint64 ms)
{
    Heard heard;
    while (since.elapsed() < ms && (heard.speechMs < 0 || heard.musicMs < 0)) {
        const QList<double> level = meter.amplitudes(kWindowMs, {kSpeechHz, kMusicStartHz, kMusicHz});
        if (level.size() != 3)
            continue;
        if (heard.speechMs < 0 && level[0] > kHeard)
            heard.speechMs = since.elapsed();
        if (level[1] > kHeard)
            heard.musicStartAgain = true;
        if (heard.musicMs < 0 && level[2] > kHeard)
            heard.musicMs = since.elapsed();
    }
    return heard;
}

} // namespace

class OutputRecoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void speechAndMusicComeBackAfterTheServerRestarts();

private:
    QByteArray m_previousServer;
    std::unique_ptr<PulseServer> m_server;
    std::unique_ptr<TestLocations> m_locations;
    QTemporaryDir m_dir;
};

void OutputRecoveryTest::initTestCase()
{
    for (const char *tool : {"pulseaudio", "parec", "pactl", "sox"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
    m_locations = std::make_unique<TestLocations>();
    AppSettings::instance().resetToDefaults();
    QVERIFY(TestAudio::tone(m_dir.filePath("start.wav"), 2, 0.3, int(kMusicStartHz)));
    QVERIFY(TestAudio::tone(m_dir.filePath("rest.wav"), 120, 0.3, int(kMusicHz)));
    QVERIFY(TestAudio::concat({m_dir.filePath("start.wav"), m_dir.filePath("rest.wav")},
                              m_dir.filePath("track.flac")));
    m_server = std::make_unique<PulseServer>();
    QVERIFY2(m_server->start(), m_server->log().constData());
    // Every output of this process goes to the test's own server.
    qputenv("PULSE_SERVER", m_server->address().toUtf8());
}

void OutputRecoveryTest::speechAndMusicComeBackAfterTheServerRestarts()
{
    ToneMeter meter(m_server->address(), QStringLiteral("ci.monitor"));
    QVERIFY(meter.start());
    AnnouncementLoop announcements(kSpeechHz, 1.0);
    announcements.start();
    MusicPlayer music;
    QSignalSpy musicFailed(&music, &AbstractMusicPlayer::failed);
    QSignalSpy musicEnded(&music, &AbstractMusicPlayer::finished);
    QVERIFY(music.open(m_dir.filePath("track.flac")));
    QVERIFY(music.play());

    QElapsedTimer running;
    running.start();
    QTest::qWait(2200); // into the track's second part
    Heard before = listen(meter, running, 8000);
    QVERIFY2(before.speechMs >= 0, "no announcement heard before the outages");
    QVERIFY2(before.musicMs >= 0, "no music heard before the outages");

    for (const int outageS : {3, 30}) {
        m_server->kill();
        meter.stop();
        const int reportsBefore = announcements.reports();
        QTest::qWait(outageS * 1000);
        // Without a server each announcement still lasts its 1 s plus the tail.
        const int reportsDuring = announcements.reports() - reportsBefore;
        QVERIFY2(reportsDuring >= outageS / 3 && reportsDuring <= outageS / 1.5 + 1,
                 qPrintable(QStringLiteral("%1 announcements reported in %2 s without a server")
                                .arg(reportsDuring)
                                .arg(outageS)));
        QVERIFY(music.status().playing);

        QVERIFY2(m_server->start(), m_server->log().constData());
        QElapsedTimer back;
        back.start();
        QVERIFY(meter.start());
        const Heard after = listen(meter, back, 5000);
        qInfo("after a %d s outage: announcements heard %lld ms, music %lld ms after the server "
              "answered",
              outageS, after.speechMs, after.musicMs);
        QVERIFY2(after.speechMs >= 0, "the announcements were not heard again within 5 s");
        QVERIFY2(after.musicMs >= 0, "the music was not heard again within 5 s");
        QVERIFY2(!after.musicStartAgain, "the music started its track again");
    }
    QCOMPARE(musicFailed.count(), 0);
    QCOMPARE(musicEnded.count(), 0);

    // One line when each outage began and one when it ended, per audio user.
    const QString log = m_locations->logFile();
    QFile logFile(log);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    QByteArray lines;
    for (const QByteArray &line : logFile.readAll().split('\n')) {
        if (line.contains("output") || line.contains("cannot play"))
            lines += line.mid(line.indexOf("] - [") + 5) + '\n';
    }
    const auto count = [&lines](const char *text) { return int(lines.count(text)); };
    QVERIFY2(count("sound output lost") + count("cannot play sound") == 2, lines.constData());
    QVERIFY2(count("sound output is back") == 2, lines.constData());
    QVERIFY2(count("music output lost") == 2, lines.constData());
    QVERIFY2(count("music output is back") == 2, lines.constData());
}

QTEST_GUILESS_MAIN(OutputRecoveryTest)
#include "tst_OutputRecovery.moc"
