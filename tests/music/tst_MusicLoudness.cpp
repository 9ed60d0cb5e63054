// Even music loudness: files of known level measured in every format, the
// gain each track gets, the loudness file (hit, and missed once the file
// changes), the background measuring, the fade of every level change counted
// in frames, and the duck depth the controller hands the player.
#include "FakeMusicPlayer.h"
#include "TestAudio.h"

#include "common/AppPaths.h"
#include "core/AppSettings.h"
#include "core/SettingsFile.h"
#include "music/GainRamp.h"
#include "music/LoudnessScanner.h"
#include "music/LoudnessStore.h"
#include "music/MusicController.h"
#include "music/MusicLevel.h"
#include "music/TrackLoudness.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

using Measured = MusicLevel::Measured;
Q_DECLARE_METATYPE(std::optional<Measured>)

class MusicLoudnessTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void measuresFilesOfKnownLevel_data();
    void measuresFilesOfKnownLevel();
    void unreadableFilesHaveNoMeasurement();
    void trackGain_data();
    void trackGain();
    void storeHoldsWhileTheFileStaysTheSame();
    void scannerMeasuresEachTrackOnceInTheBackground();
    void fadeShape_data();
    void fadeShape();
    void fadeTurnedMidwayHasNoJump();
    void controllerGivesEachTrackItsGain();
    void duckDepthGoesToThePlayer_data();
    void duckDepthGoesToThePlayer();
    void settingsKeepDuckDepthAndEvenLoudness();
    void wordsForTheShop_data();
    void wordsForTheShop();

private:
    QString file(const QString &name) const { return m_locations->workDir() + "/" + name; }
    std::unique_ptr<TestLocations> m_locations;
};

void MusicLoudnessTest::init()
{
    m_locations = std::make_unique<TestLocations>();
    AppSettings::instance().resetToDefaults();
}

void MusicLoudnessTest::cleanup()
{
    AppSettings::instance().resetToDefaults();
    m_locations.reset();
}

void MusicLoudnessTest::measuresFilesOfKnownLevel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("lufs");
    QTest::addColumn<double>("tolerance");
    // A 1 kHz sine of amplitude A heard on two channels reads 20 log10(A)
    // LUFS; a mono file plays on both channels, so it reads the same.
    QTest::newRow("stereo WAV at -20") << "a.wav" << 2 << 0.1 << -20.0 << 0.2;
    QTest::newRow("mono FLAC at -20") << "b.flac" << 1 << 0.1 << -20.0 << 0.2;
    QTest::newRow("quiet stereo MP3 at -30") << "c.mp3" << 2 << 0.0316 << -30.0 << 0.5;
    QTest::newRow("loud stereo MP3 at -12") << "d.mp3" << 2 << 0.251 << -12.0 << 0.5;
    QTest::newRow("Ogg at -16") << "e.ogg" << 2 << 0.158 << -16.0 << 0.5;
}

void MusicLoudnessTest::measuresFilesOfKnownLevel()
{
    QFETCH(QString, name);
    QFETCH(int, channels);
    QFETCH(double, amplitude);
    QFETCH(double, lufs);
    QFETCH(double, tolerance);
    QVERIFY(TestAudio::tone(file(name), 4, amplitude, 1000, 44100, channels));
    const std::optional<Measured> m = TrackLoudness::measure(file(name));
    QVERIFY(m);
    QVERIFY2(std::fabs(m->lufs - lufs) <= tolerance, qPrintable(QString::number(m->lufs)));
    const double peak = 20 * std::log10(amplitude);
    QVERIFY2(std::fabs(m->peakDb - peak) <= 0.6, qPrintable(QString::number(m->peakDb)));
}

void MusicLoudnessTest::unreadableFilesHaveNoMeasurement()
{
    writeFile(file("text.mp3"), "no music here");
    QVERIFY(!TrackLoudness::measure(file("text.mp3")));
    QVERIFY(!TrackLoudness::measure(file("missing.mp3")));
    QVERIFY(!TrackLoudness::measure(m_locations->workDir()));
    // Asked to stop, it stops without a result.
    QVERIFY(TestAudio::tone(file("long.wav"), 5, 0.1, 1000));
    const std::atomic<bool> cancel{true};
    QVERIFY(!TrackLoudness::measure(file("long.wav"), &cancel));
}

void MusicLoudnessTest::trackGain_data()
{
    QTest::addColumn<std::optional<Measured>>("measured");
    QTest::addColumn<bool>("even");
    QTest::addColumn<double>("gain");
    const double unmeasured = MusicLevel::kFullLevelLufs - MusicLevel::kAssumedLufs;
    QTest::newRow("quiet track raised") << std::optional<Measured>(Measured{-30, -20}) << true << 14.0;
    QTest::newRow("loud track lowered") << std::optional<Measured>(Measured{-12, -0.1}) << true << -4.0;
    QTest::newRow("raised no further than its peak")
        << std::optional<Measured>(Measured{-30, -3}) << true << 3.0;
    QTest::newRow("nearly silent track raised at most")
        << std::optional<Measured>(Measured{-60, -40}) << true << MusicLevel::kMaxGainDb;
    QTest::newRow("silent track untouched")
        << std::optional<Measured>(Measured{-INFINITY, -INFINITY}) << true << 0.0;
    QTest::newRow("unmeasured: as if loud") << std::optional<Measured>() << true << unmeasured;
    QTest::newRow("levelling off") << std::optional<Measured>(Measured{-30, -12}) << false << 0.0;
    QTest::newRow("levelling off, unmeasured") << std::optional<Measured>() << false << 0.0;
}

void MusicLoudnessTest::trackGain()
{
    QFETCH(std::optional<Measured>, measured);
    QFETCH(bool, even);
    QFETCH(double, gain);
    QCOMPARE(MusicLevel::trackGainDb(measured, even), gain);
    // An unmeasured track never plays louder than it will once measured.
    if (measured && even && measured->lufs > -70)
        QVERIFY(MusicLevel::trackGainDb(std::nullopt) + measured->lufs <=
                MusicLevel::trackGainDb(measured) + measured->lufs + 0.01);
}

void MusicLoudnessTest::storeHoldsWhileTheFileStaysTheSame()
{
    const QString track = file("track.mp3");
    QVERIFY(TestAudio::tone(track, 1, 0.2, 1000));
    const QString path = m_locations->dataDir() + "/loudness.xml";
    {
        LoudnessStore store(path);
        QVERIFY(!store.lookup(track));
        QVERIFY(store.remember(track, Measured{-13.25, -1.5}));
    }
    // Read back from the file by a new store: a hit.
    LoudnessStore reread(path);
    QCOMPARE(reread.size(), 1);
    std::optional<Measured> hit = reread.lookup(track);
    QVERIFY(hit);
    QCOMPARE(hit->lufs, -13.25);
    QCOMPARE(hit->peakDb, -1.5);
    const QByteArray xml = readFile(path);
    QVERIFY2(xml.startsWith("<loudness>\n    <track path=\"" + track.toUtf8() + "\" size=\""),
             xml.constData());

    // Another modification time: measured again.
    QFile f(track);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    f.close();
    QVERIFY(!LoudnessStore(path).lookup(track));
    QVERIFY(reread.remember(track, Measured{-14, -2}));
    QVERIFY(LoudnessStore(path).lookup(track));

    // Another size, the time put back as it was: measured again too.
    const QDateTime time = QFileInfo(track).lastModified();
    QVERIFY(f.open(QIODevice::Append));
    f.write("x");
    f.close();
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
    f.close();
    QCOMPARE(QFileInfo(track).lastModified(), time);
    QVERIFY(!LoudnessStore(path).lookup(track));
    // A file gone is no hit either, and a damaged store file is an empty store.
    QFile::remove(track);
    QVERIFY(!LoudnessStore(path).lookup(track));
    writeFile(path, "<loudness><track path=");
    QCOMPARE(LoudnessStore(path).size(), 0);
}

void MusicLoudnessTest::scannerMeasuresEachTrackOnceInTheBackground()
{
    QVERIFY(TestAudio::tone(file("quiet.mp3"), 3, 0.0316, 1000));
    QVERIFY(TestAudio::tone(file("loud.flac"), 3, 0.251, 1000));
    writeFile(file("broken.mp3"), "not music");
    const QString storePath = m_locations->dataDir() + "/loudness.xml";
    const QStringList tracks{file("quiet.mp3"), file("loud.flac"), file("broken.mp3")};
    {
        LoudnessScanner scanner(storePath);
        QSignalSpy measured(&scanner, &LoudnessScanner::measured);
        scanner.request(tracks + tracks); // the second mention is already queued
        // Queued, not measured: request() does not wait for the decoding.
        QCOMPARE(scanner.pending(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(measured.count(), 3, 20000);
        QCOMPARE(scanner.pending(), 0);
        QVERIFY(std::fabs(scanner.lookup(file("quiet.mp3"))->lufs + 30) < 0.5);
        QVERIFY(std::fabs(scanner.lookup(file("loud.flac"))->lufs + 12) < 0.3);
        QVERIFY(!scanner.lookup(file("broken.mp3")));
    }
    // At the next start the measured tracks are known; only the broken one is tried again.
    LoudnessScanner again(storePath);
    QVERIFY(again.lookup(file("quiet.mp3")));
    QSignalSpy measured(&again, &LoudnessScanner::measured);
    again.request(tracks);
    QCOMPARE(again.pending(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(measured.count(), 1, 20000);
    QCOMPARE(measured.first().first().toString(), file("broken.mp3"));
}

void MusicLoudnessTest::fadeShape_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<float>("from");
    QTest::addColumn<float>("to");
    QTest::addColumn<int>("chunk"); // frames per apply(), as the feed hands them out
    QTest::newRow("duck by 20 dB at 44.1 kHz") << 44100 << 1.0f << 0.1f << 1024;
    QTest::newRow("back up at 48 kHz") << 48000 << 0.1f << 1.0f << 300;
    QTest::newRow("to silence at 22.05 kHz, frame by frame") << 22050 << 0.5f << 0.0f << 1;
}

void MusicLoudnessTest::fadeShape()
{
    QFETCH(int, rate);
    QFETCH(float, from);
    QFETCH(float, to);
    QFETCH(int, chunk);
    GainRamp ramp(rate);
    ramp.jumpTo(from, from);
    ramp.setTarget(to, to);
    QVERIFY(ramp.fadeFrames() <= qint64(rate) * 200 / 1000);
    QVERIFY(ramp.fadeFrames() >= qint64(rate) * 50 / 1000); // a fade, not a jump

    // Ones in, the gains out: half a second of them.
    std::vector<float> left;
    for (qint64 done = 0; done < rate / 2; done += chunk) {
        std::vector<float> frames(size_t(2 * chunk), 1.0f);
        ramp.apply(frames.data(), chunk);
        for (int i = 0; i < chunk; ++i) {
            QCOMPARE(frames[size_t(2 * i)], frames[size_t(2 * i + 1)]);
            left.push_back(frames[size_t(2 * i)]);
        }
    }
    const auto n = ramp.fadeFrames();
    QCOMPARE(left.front(), from);
    QVERIFY(std::fabs(left[size_t(n / 2)] - (from + to) / 2) < 0.01f);
    // Gentle at both ends: the first and last tenth move less than a tenth of the way.
    QVERIFY(std::fabs(left[size_t(n / 10)] - from) < 0.1f * std::fabs(to - from));
    QVERIFY(std::fabs(left[size_t(n - n / 10)] - to) < 0.1f * std::fabs(to - from));
    float largestStep = 0;
    for (size_t i = 1; i < left.size(); ++i) {
        QVERIFY((to < from) ? left[i] <= left[i - 1] : left[i] >= left[i - 1]);
        largestStep = std::max(largestStep, std::fabs(left[i] - left[i - 1]));
    }
    QVERIFY(largestStep < 0.001f * 44100 / rate * 2);
    for (size_t i = size_t(n); i < left.size(); ++i)
        QCOMPARE(left[i], to);
    QVERIFY(!ramp.fading());
}

void MusicLoudnessTest::fadeTurnedMidwayHasNoJump()
{
    GainRamp ramp(48000);
    ramp.jumpTo(1.0f, 1.0f);
    ramp.setTarget(0.1f, 0.1f);
    std::vector<float> frames(2 * 3000, 1.0f);
    ramp.apply(frames.data(), 3000);
    const float reached = frames.back();
    QVERIFY(reached < 1.0f && reached > 0.1f);
    // The announcement was short: the music comes back from where it got to.
    ramp.setTarget(1.0f, 0.5f);
    std::vector<float> next(2 * 10000, 1.0f);
    ramp.apply(next.data(), 10000);
    QVERIFY(std::fabs(next[0] - reached) < 0.002f);
    QVERIFY(std::fabs(next[1] - reached) < 0.002f);
    QCOMPARE(next[2 * 9999], 1.0f);
    QCOMPARE(next[2 * 9999 + 1], 0.5f);
}

void MusicLoudnessTest::controllerGivesEachTrackItsGain()
{
    QVERIFY(TestAudio::tone(file("quiet.mp3"), 2, 0.0316, 1000));
    QVERIFY(TestAudio::tone(file("loud.mp3"), 2, 0.251, 1000));
    AppSettings::instance().musicList = {file("quiet.mp3"), file("loud.mp3")};
    FakeMusicPlayer player;
    QTimer poll;
    MusicController controller(&player, &poll);
    LoudnessScanner scanner(m_locations->dataDir() + "/loudness.xml");
    controller.setLoudness(&scanner);
    QSignalSpy measured(&scanner, &LoudnessScanner::measured);

    // The first track starts at once at the safe guess; once measured it is raised.
    controller.PlayMusic();
    QCOMPARE(player.calls.last(), "play");
    QCOMPARE(player.trackGainDb, MusicLevel::kFullLevelLufs - MusicLevel::kAssumedLufs);
    QTRY_COMPARE_WITH_TIMEOUT(measured.count(), 2, 20000);
    QVERIFY2(std::fabs(player.trackGainDb - 14.0) < 0.5, qPrintable(QString::number(player.trackGainDb)));

    // The next track is known by then and starts at its own gain.
    player.endTrack();
    controller.CheckMusicStatus();
    QCOMPARE(player.calls.last(), "play");
    QVERIFY2(std::fabs(player.trackGainDb + 4.0) < 0.5, qPrintable(QString::number(player.trackGainDb)));
    // A measurement of a track not playing changes nothing.
    player.trackGainDb = 99;
    emit scanner.measured(file("quiet.mp3"));
    QCOMPARE(player.trackGainDb, 99.0);
}

void MusicLoudnessTest::duckDepthGoesToThePlayer_data()
{
    QTest::addColumn<int>("depth");
    QTest::newRow("6 dB") << 6;
    QTest::newRow("25 dB") << 25;
}

void MusicLoudnessTest::duckDepthGoesToThePlayer()
{
    QFETCH(int, depth);
    AppSettings::instance().musicDuckDb = depth;
    AppSettings::instance().musicVol = 80;
    AppSettings::instance().volume = 7;
    FakeMusicPlayer player;
    QTimer poll;
    MusicController controller(&player, &poll);
    player.setVolume(80, 80);
    player.calls.clear();
    // Lowered by the depth alone, whatever the speech volume; the volume stays.
    controller.MusicSmaller();
    QCOMPARE(player.duckDb, double(depth));
    QCOMPARE(player.leftVolume(), 80);
    QVERIFY(player.calls.isEmpty());
    controller.MusicNormal();
    QCOMPARE(player.duckDb, 0.0);
    QCOMPARE(player.leftVolume(), 80);
}

void MusicLoudnessTest::settingsKeepDuckDepthAndEvenLoudness()
{
    AppSettings &s = AppSettings::instance();
    const QString path = m_locations->programDir() + "/settings.xml";
    // Untouched, the file reads as before: neither attribute is written.
    QVERIFY(!SettingsFile::toXml(s).contains("duckDepth"));
    QVERIFY(!SettingsFile::toXml(s).contains("evenLoudness"));

    s.musicDuckDb = 15;
    s.musicEvenLoudness = 0;
    QVERIFY(SettingsFile::save(path, s));
    QVERIFY(readFile(path).contains("smallWhenPlaying=\"0\" duckDepth=\"15\" evenLoudness=\"0\""));
    s.resetToDefaults();
    SettingsFile::load(path, s);
    QCOMPARE(s.musicDuckDb.load(), 15);
    QCOMPARE(s.musicEvenLoudness.load(), 0);

    // An older file has neither: the old duck rule and even loudness.
    writeFile(path, "<settings yusheng=\"xf_xiaoyan\" speed=\"6\" volume=\"10\">\n"
                    "    <musicConfig musicVol=\"50\" musicPlayType=\"0\" musicStartType=\"0\" "
                    "smallWhenPlaying=\"1\"/>\n</settings>\n");
    s.resetToDefaults();
    SettingsFile::load(path, s);
    QCOMPARE(s.musicDuckDb.load(), 0);
    QCOMPARE(s.musicEvenLoudness.load(), 1);
}

void MusicLoudnessTest::wordsForTheShop_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("expected");
    QTest::newRow("quiet track") << MusicLevel::describeTrack(Measured{-30, -20}, true)
                                 << QStringLiteral("响度 -30.0 LUFS，播放时调高 14.0 分贝");
    QTest::newRow("loud track") << MusicLevel::describeTrack(Measured{-9.5, -0.1}, true)
                                << QStringLiteral("响度 -9.5 LUFS，播放时调低 6.5 分贝");
    QTest::newRow("at the level") << MusicLevel::describeTrack(Measured{-16.2, -3}, true)
                                  << QStringLiteral("响度 -16.2 LUFS，按原音量播放");
    QTest::newRow("levelling off") << MusicLevel::describeTrack(Measured{-30, -20}, false)
                                   << QStringLiteral("响度 -30.0 LUFS，按原音量播放");
    QTest::newRow("silent") << MusicLevel::describeTrack(Measured{-INFINITY, -INFINITY}, true)
                            << QStringLiteral("无声");
    QTest::newRow("unmeasured") << MusicLevel::describeTrack(std::nullopt, true)
                                << QStringLiteral("响度未测，播放时自动测量");
    QTest::newRow("volume 100") << MusicLevel::describeVolume(100) << QStringLiteral("和广播一样响");
    QTest::newRow("volume 50") << MusicLevel::describeVolume(50) << QStringLiteral("比广播小 6 分贝");
    QTest::newRow("volume 10") << MusicLevel::describeVolume(10) << QStringLiteral("比广播小 20 分贝");
    QTest::newRow("volume 0") << MusicLevel::describeVolume(0) << QStringLiteral("静音");
    QTest::newRow("duck 0") << MusicLevel::describeDuck(0) << QStringLiteral("按语音音量调低（原来的方式）");
    QTest::newRow("duck 12") << MusicLevel::describeDuck(12) << QStringLiteral("降低 12 分贝");
}

void MusicLoudnessTest::wordsForTheShop()
{
    QFETCH(QString, words);
    QFETCH(QString, expected);
    QCOMPARE(words, expected);
}

QTEST_GUILESS_MAIN(MusicLoudnessTest)
#include "tst_MusicLoudness.moc"
