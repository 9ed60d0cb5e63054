// Announcements and music go where the system's default output goes: to a
// newly chosen default sink, and back to the speakers that were unplugged and
// plugged in again.
#include "../music/TestAudio.h"
#include "AnnouncementLoop.h"
#include "PulseServer.h"
#include "ToneMeter.h"

#include "core/AppSettings.h"
#include "music/MusicPlayer.h"
#include "support/TestLocations.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
constexpr double kSpeechHz = 440;
constexpr double kMusicHz = 2000;
constexpr double kHeard = 0.05; // each tone is played at 0.3

// Whether the announcements and the music are each heard on `sink` within `ms`.
struct Heard
{
    bool speech = false;
    bool music = false;
};
Heard listen(const QString &server, const QString &sink, int ms)
{
    Heard heard;
    ToneMeter meter(server, sink + QStringLiteral(".monitor"));
    if (!meter.start())
        return heard;
    QElapsedTimer listening;
    listening.start();
    while (listening.elapsed() < ms && !(heard.speech && heard.music)) {
        const QList<double> level = meter.amplitudes(250, {kSpeechHz, kMusicHz});
        if (level.size() != 2)
            continue;
        heard.speech = heard.speech || level[0] > kHeard;
        heard.music = heard.music || level[1] > kHeard;
    }
    return heard;
}
} // namespace

class OutputFollowsDefaultTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void soundFollowsTheDefaultSink();

private:
    std::unique_ptr<PulseServer> m_server;
    std::unique_ptr<TestLocations> m_locations;
    QTemporaryDir m_dir;
};

void OutputFollowsDefaultTest::initTestCase()
{
    for (const char *tool : {"pulseaudio", "parec", "pactl", "sox"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
    m_locations = std::make_unique<TestLocations>();
    AppSettings::instance().resetToDefaults();
    QVERIFY(TestAudio::tone(m_dir.filePath("track.flac"), 120, 0.3, int(kMusicHz)));
    m_server = std::make_unique<PulseServer>();
    QVERIFY2(m_server->start(), m_server->log().constData());
    qputenv("PULSE_SERVER", m_server->address().toUtf8());
}

void OutputFollowsDefaultTest::soundFollowsTheDefaultSink()
{
    const QString server = m_server->address();
    AnnouncementLoop announcements(kSpeechHz, 1.0);
    announcements.start();
    MusicPlayer music;
    QSignalSpy musicFailed(&music, &AbstractMusicPlayer::failed);
    QVERIFY(music.open(m_dir.filePath("track.flac")));
    QVERIFY(music.play());

    Heard heard = listen(server, QStringLiteral("ci"), 5000);
    QVERIFY(heard.speech && heard.music);

    // Another output becomes the default: both move over to it and leave ci.
    QByteArray module;
    QVERIFY(m_server->pactl({"load-module", "module-null-sink", "sink_name=other"}, &module));
    QVERIFY(m_server->pactl({"set-default-sink", "other"}));
    heard = listen(server, QStringLiteral("other"), 5000);
    QVERIFY2(heard.speech, "announcements not heard on the new default output");
    QVERIFY2(heard.music, "music not heard on the new default output");
    heard = listen(server, QStringLiteral("ci"), 2500);
    QVERIFY2(!heard.speech && !heard.music, "sound stayed on the old output");

    // The chosen output is unplugged: sound goes on on the one left; it is
    // plugged in again and, being the chosen default, gets the sound back.
    QVERIFY(m_server->pactl({"unload-module", QString::fromLatin1(module.trimmed())}));
    heard = listen(server, QStringLiteral("ci"), 5000);
    QVERIFY2(heard.speech && heard.music, "sound lost when its output was unplugged");
    QVERIFY(m_server->pactl({"load-module", "module-null-sink", "sink_name=other"}, &module));
    heard = listen(server, QStringLiteral("other"), 5000);
    QVERIFY2(heard.speech, "announcements not heard on the output plugged in again");
    QVERIFY2(heard.music, "music not heard on the output plugged in again");

    QCOMPARE(musicFailed.count(), 0);
    QVERIFY(music.status().playing);
}

QTEST_GUILESS_MAIN(OutputFollowsDefaultTest)
#include "tst_OutputFollowsDefault.moc"
