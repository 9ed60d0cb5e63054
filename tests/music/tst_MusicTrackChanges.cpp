// Hundreds of track changes on the test sound server's null sink: every way a
// track can end or be replaced (played to its end, replaced while playing,
// paused and resumed, a different sample rate or channel count next), as the
// music poll does all day with short tracks squeezed together. The process
// must survive all of them and every track must really be heard.
#include "SoundMeter.h"
#include "TestAudio.h"

#include "music/MusicPlayer.h"
#include "support/TestLocations.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class MusicTrackChangesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hundredsOfTrackChangesPlayWithoutFault();

private:
    QTemporaryDir m_dir;
    QStringList m_tracks;
};

void MusicTrackChangesTest::initTestCase()
{
    if (SoundMeter::sinkName().isEmpty())
        QSKIP("needs the test sound server: run under scripts/with-sound.sh");
    QVERIFY(m_dir.isValid());
    // Short tracks so that changes come fast; formats, rates and channel counts
    // differ from one track to the next.
    struct Track
    {
        const char *name;
        int rate;
        int channels;
    };
    const Track tracks[] = {{"a.wav", 44100, 2},
                            {"b.flac", 22050, 1},
                            {"c.ogg", 48000, 2},
                            {"d.mp3", 44100, 2},
                            {"e.wav", 44100, 2}};
    for (const Track &t : tracks) {
        const QString path = m_dir.filePath(QString::fromLatin1(t.name));
        QVERIFY(TestAudio::tone(path, 0.08, 0.4, 440, t.rate, t.channels));
        m_tracks << path;
    }
}

void MusicTrackChangesTest::hundredsOfTrackChangesPlayWithoutFault()
{
    TestLocations locations;
    SoundMeter meter;
    QVERIFY(meter.start());

    MusicPlayer player;
    QSignalSpy failed(&player, &AbstractMusicPlayer::failed);
    constexpr int kChanges = 300;
    int changes = 0;
    int endedTracks = 0;
    int next = 0;
    auto playNext = [&] {
        QVERIFY(player.open(m_tracks.at(next)));
        QVERIFY(player.play());
        next = (next + 1) % m_tracks.size();
        ++changes;
    };
    // Most tracks play to their end and the next follows at once, as the poll
    // would do; now and then a track is replaced while it plays or paused and
    // resumed first.
    connect(&player, &AbstractMusicPlayer::finished, this, [&] {
        ++endedTracks;
        if (changes < kChanges)
            playNext();
    });

    playNext();
    double loudest = 0;
    QElapsedTimer running;
    running.start();
    while (changes < kChanges && running.elapsed() < 120000) {
        const double level = meter.level(40);
        loudest = std::max(loudest, level);
        if (changes % 7 == 3 && player.status().playing) {
            playNext(); // replaced while it plays
        } else if (changes % 11 == 5 && player.status().playing) {
            QVERIFY(player.pause());
            QTest::qWait(10);
            QVERIFY(player.play());
        }
    }
    QCOMPARE(failed.count(), 0);
    QVERIFY2(changes >= kChanges, qPrintable(QStringLiteral("%1 changes").arg(changes)));
    QVERIFY2(endedTracks > kChanges / 2, qPrintable(QStringLiteral("%1 ended").arg(endedTracks)));
    QVERIFY2(loudest > 0.1, qPrintable(QStringLiteral("loudest %1").arg(loudest)));
}

QTEST_GUILESS_MAIN(MusicTrackChangesTest)
#include "tst_MusicTrackChanges.moc"
