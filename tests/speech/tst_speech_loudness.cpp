// Speech recordings at one loudness: the meter against tones of known level,
// the levelling of clips of every kind (both local voices, a tone whose peak
// lies between the samples, sharp bursts over a quiet bed), silence left alone,
// and the worker levelling every recording it makes (local, cloud, and the
// local voice standing in for the cloud) before it is played.
#include "audio/LoudnessMeter.h"
#include "common/WavHeader.h"
#include "core/AppSettings.h"
#include "speech/CloudTool.h"
#include "speech/PlayWav.h"
#include "speech/Speake.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechEngine.h"
#include "speech/SpeechLoudness.h"
#include "speech/TTS.h"
#include "support/FakeClock.h"
#include "support/ProcessStatus.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

struct Clip
{
    std::vector<int16_t> samples;
    int channels = 1;
    int rate = 16000;
};

// The samples of a 16-bit PCM WAV with the canonical 44-byte header.
Clip readWav(const QString &path)
{
    Clip clip;
    const QByteArray bytes = readFile(path);
    const WavPlaybackPlan plan = PlanWavPlayback(bytes.left(WavHeader::kSize), bytes.size());
    if (!plan.playable || bytes.mid(36, 4) != "data") {
        qWarning() << "not a canonical WAV file:" << path;
        return clip;
    }
    clip.channels = plan.format.channelCount();
    clip.rate = plan.format.sampleRate();
    for (qint64 i = 0; i + 1 < plan.dataBytes; i += 2)
        clip.samples.push_back(qFromLittleEndian<qint16>(bytes.constData() + WavHeader::kSize + i));
    return clip;
}

QByteArray wavBytes(const std::vector<int16_t> &samples)
{
    QByteArray bytes = WavHeader::make(quint32(samples.size() * 2));
    for (int16_t s : samples) {
        char le[2];
        qToLittleEndian<qint16>(s, le);
        bytes.append(le, 2);
    }
    return bytes;
}

// sox's sine: `seconds` long at `amplitude` of full scale; `phasePercent` of a
// period shifts where the samples fall on the wave.
bool soxTone(const QString &path, int rate, int channels, int frequency, double amplitude,
             double phasePercent = 0, double seconds = 3)
{
    QProcess sox;
    sox.start("sox",
              {"-n", "-r", QString::number(rate), "-c", QString::number(channels), "-b", "16", "-e",
               "signed-integer", path, "synth", QString::number(seconds), "sine", QString::number(frequency),
               "0", QString::number(phasePercent), "vol", QString::number(amplitude)});
    return sox.waitForFinished(30000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

struct Level
{
    double lufs;
    double truePeak;
    double samplePeak;
};

// `heard`: a mono clip as heard from both speakers, as the levelling counts it.
Level measure(const Clip &clip, bool heard = false)
{
    LoudnessMeter loudness(clip.channels, clip.rate, LoudnessMeter::Peak::True, heard);
    LoudnessMeter sample(clip.channels, clip.rate, LoudnessMeter::Peak::Sample);
    loudness.addFrames(clip.samples.data(), clip.samples.size() / size_t(clip.channels));
    sample.addFrames(clip.samples.data(), clip.samples.size() / size_t(clip.channels));
    return {loudness.integratedLufs(), loudness.peakDb(), sample.peakDb()};
}

// Sharp full-scale clicks, five a second, over a quiet hum: far more peak
// than loudness, so the level can only be reached by limiting.
Clip bursts()
{
    Clip clip;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int i = 0; i < 16000 * 4; ++i) {
        double v = 0.02 * std::sin(2 * M_PI * 220 * i / 16000.0) + 0.005 * noise(random);
        if (i % 3200 < 40)
            v = (i % 2 ? 0.98 : -0.98);
        clip.samples.push_back(int16_t(std::lrint(v * 32767)));
    }
    return clip;
}

// The local engine's recording of `text` in `voice` at `volume` (engine amplitude).
Clip localVoice(const QString &dir, const char *voice, int volume)
{
    AppSettings::instance().volume = volume;
    const QString path = dir + "/" + voice + ".wav";
    if (TTS::TextToSpeech("欢迎光临本店，今天鸡蛋特价每斤三块五", voice, path.toUtf8().constData()) != 0)
        qWarning() << "local synthesis failed for" << voice;
    AppSettings::instance().volume = 10;
    return readWav(path);
}

// Synthesis writes `recording`, and playback measures what it is given.
class MeasuringEngine : public SpeechEngine
{
public:
    explicit MeasuringEngine(QByteArray recording) : m_recording(std::move(recording)) {}
    int init() override { return 0; }
    int textToSpeech(const QByteArray &, const QByteArray &, const QByteArray &path,
                     const StopRequest &) override
    {
        writeFile(QString::fromUtf8(path), m_recording);
        return 0;
    }
    bool playWav(const QByteArray &path, const StopRequest &) override
    {
        const Level level = measure(readWav(QString::fromUtf8(path)), true);
        QMutexLocker lock(&m_lock);
        m_heard.append(level);
        return true;
    }
    QList<Level> heard() const
    {
        QMutexLocker lock(&m_lock);
        return m_heard;
    }

private:
    QByteArray m_recording;
    mutable QMutex m_lock;
    QList<Level> m_heard;
};

} // namespace

Q_DECLARE_METATYPE(Clip)

class TestSpeechLoudness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void meterReadsTonesOfKnownLevel_data();
    void meterReadsTonesOfKnownLevel();
    void clipsReachTheLevelOfTheVolume_data();
    void clipsReachTheLevelOfTheVolume();
    void bothLocalVoicesSoundAlike();
    void silenceAndLevelledFilesStayAsTheyAre();
    void longRecordingIsLevelledInBoundedMemory();
    void workerLevelsEveryRecordingBeforeItIsHeard_data();
    void workerLevelsEveryRecordingBeforeItIsHeard();

private:
    TestLocations *m_locations = nullptr;
};

void TestSpeechLoudness::initTestCase()
{
    QCOMPARE(TTS::Init(), 0);
}

void TestSpeechLoudness::init()
{
    m_locations = new TestLocations;
    AppSettings::instance().resetToDefaults();
}

void TestSpeechLoudness::cleanup()
{
    delete m_locations;
    m_locations = nullptr;
}

void TestSpeechLoudness::meterReadsTonesOfKnownLevel_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("lufs");
    QTest::addColumn<double>("truePeak");
    QTest::addColumn<double>("gap"); // how far the sample peak lies below the true peak, at least
    // A 1 kHz sine of amplitude A in one channel reads 20 log10(A) - 3.01 LUFS,
    // in two channels 3.01 LU more. At a quarter of the sample rate, shifted
    // by an eighth of a period, the samples miss the crest by 3 dB.
    QTest::newRow("mono 16 kHz, half scale") << 16000 << 1 << 1000 << 0.5 << 0.0 << -9.03 << -6.02 << 0.0;
    QTest::newRow("stereo 48 kHz, -20 dB") << 48000 << 2 << 1000 << 0.1 << 0.0 << -20.0 << -20.0 << 0.0;
    QTest::newRow("mono 44.1 kHz, quiet") << 44100 << 1 << 1000 << 0.02 << 0.0 << -37.0 << -33.98 << 0.0;
    QTest::newRow("peak between samples") << 16000 << 1 << 4000 << 0.5 << 12.5 << -999.0 << -6.02 << 2.0;
}

void TestSpeechLoudness::meterReadsTonesOfKnownLevel()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, frequency);
    QFETCH(double, amplitude);
    QFETCH(double, phase);
    QFETCH(double, lufs);
    QFETCH(double, truePeak);
    QFETCH(double, gap);
    const QString path = m_locations->workDir() + "/tone.wav";
    QVERIFY(soxTone(path, rate, channels, frequency, amplitude, phase));
    const Level level = measure(readWav(path));
    if (lufs > -900)
        QVERIFY2(std::fabs(level.lufs - lufs) < 0.2, qPrintable(QString::number(level.lufs)));
    QVERIFY2(std::fabs(level.truePeak - truePeak) < 0.3, qPrintable(QString::number(level.truePeak)));
    const double below = level.truePeak - level.samplePeak;
    if (gap > 0)
        QVERIFY2(below > gap, qPrintable(QString::number(level.samplePeak)));
    else
        QVERIFY2(std::fabs(below) < 0.15, qPrintable(QString::number(level.samplePeak)));

    // Heard from both speakers, one channel counts 3 LU more.
    if (channels == 1 && lufs > -900) {
        Clip clip = readWav(path);
        QVERIFY(std::fabs(measure(clip, true).lufs - (lufs + 3.01)) < 0.2);
    }
    // Digital silence of the same format has no loudness at all.
    Clip silent{std::vector<int16_t>(size_t(rate * channels * 2), 0), channels, rate};
    QVERIFY(measure(silent).lufs <= LoudnessMeter::kSilence);
}

void TestSpeechLoudness::clipsReachTheLevelOfTheVolume_data()
{
    QTest::addColumn<Clip>("clip");
    QTest::addColumn<int>("volume");
    TestLocations here;
    const QString tone = here.workDir() + "/between.wav";
    QVERIFY(soxTone(tone, 16000, 1, 4000, 0.9, 12.5));
    const Clip between = readWav(tone);
    const Clip female = localVoice(here.workDir(), "xiaoyan", 2);
    Clip male = localVoice(here.workDir(), "xiaoyu", 10);
    QVERIFY(!female.samples.empty() && !male.samples.empty());
    // The engine's own level at volume 10 can sit right at the target; made
    // 6 dB louder (clipped where it must), the levelling surely has work to do.
    for (int16_t &sample : male.samples)
        sample = int16_t(std::clamp(int(sample) * 2, -32768, 32767));
    for (int volume : {10, 4}) {
        const QByteArray v = " at volume " + QByteArray::number(volume);
        QTest::newRow("female voice, made quiet" + v) << female << volume;
        QTest::newRow("male voice, made loud" + v) << male << volume;
        QTest::newRow("tone peaking between samples" + v) << between << volume;
        QTest::newRow("clicks over a quiet hum" + v) << bursts() << volume;
    }
}

void TestSpeechLoudness::clipsReachTheLevelOfTheVolume()
{
    QFETCH(Clip, clip);
    QFETCH(int, volume);
    const double target = SpeechLoudness::targetLufs(volume);
    const Level before = measure(clip, true);
    const SpeechLoudness::Result result =
        SpeechLoudness::level(clip.samples, clip.channels, clip.rate, target);
    const Level after = measure(clip, true);
    qInfo("%.1f LUFS %.1f dBTP -> %.1f LUFS %.1f dBTP (target %.1f)", before.lufs, before.truePeak,
          after.lufs, after.truePeak, target);
    QVERIFY(result.changed);
    QVERIFY2(std::fabs(after.lufs - target) <= 0.5, qPrintable(QString::number(after.lufs)));
    QVERIFY2(after.truePeak <= SpeechLoudness::kCeilingDbtp, qPrintable(QString::number(after.truePeak)));
    QVERIFY(std::fabs(result.after - after.lufs) < 0.01);
}

void TestSpeechLoudness::bothLocalVoicesSoundAlike()
{
    // The two voices leave the engine at different loudness at the same
    // volume; levelled, neither stands out.
    Clip female = localVoice(m_locations->workDir(), "xiaoyan", 6);
    Clip male = localVoice(m_locations->workDir(), "xiaoyu", 6);
    const double rawDifference = measure(male, true).lufs - measure(female, true).lufs;
    const double target = SpeechLoudness::targetLufs(6);
    SpeechLoudness::level(female.samples, 1, 16000, target);
    SpeechLoudness::level(male.samples, 1, 16000, target);
    const double difference = measure(male, true).lufs - measure(female, true).lufs;
    qInfo("male minus female: %.2f LU as made, %.2f LU levelled", rawDifference, difference);
    QVERIFY2(std::fabs(difference) <= 1.0, qPrintable(QString::number(difference)));
}

void TestSpeechLoudness::silenceAndLevelledFilesStayAsTheyAre()
{
    const QString path = m_locations->workDir() + "/clip.wav";
    // A pause's silence, a file with no audible content (a constant offset),
    // and a recording already levelled: none is rewritten.
    const QByteArray silence = WavHeader::make(64000) + QByteArray(64000, '\0');
    const QByteArray offset = WavHeader::make(32000) + QByteArray(32000, '\x11');
    for (const QByteArray &bytes : {silence, offset}) {
        writeFile(path, bytes);
        QVERIFY(!SpeechLoudness::levelFile(path, SpeechLoudness::targetLufs(10)).changed);
        QCOMPARE(readFile(path), bytes);
    }

    writeFile(path, wavBytes(bursts().samples));
    QVERIFY(SpeechLoudness::levelFile(path, SpeechLoudness::targetLufs(10)).changed);
    const QByteArray levelled = readFile(path);
    QCOMPARE(levelled.size(), wavBytes(bursts().samples).size());
    QCOMPARE(levelled.left(WavHeader::kSize), wavBytes(bursts().samples).left(WavHeader::kSize));
    QVERIFY(!SpeechLoudness::levelFile(path, SpeechLoudness::targetLufs(10)).changed);
    QCOMPARE(readFile(path), levelled);
}

void TestSpeechLoudness::longRecordingIsLevelledInBoundedMemory()
{
    // Five minutes of quiet "speech": syllables of a varying tone, a pause
    // after every sentence of 12.
    Clip clip;
    for (int i = 0; i < 16000 * 300; ++i) {
        const int syllable = i / 4000;
        const bool pause = syllable % 13 == 12 || i % 4000 > 3400;
        const double v = pause ? 0.0 : 0.03 * std::sin(2 * M_PI * (180 + 20 * (syllable % 5)) * i / 16000.0);
        clip.samples.push_back(int16_t(std::lrint(v * 32767)));
    }
    const QString path = m_locations->workDir() + "/long.wav";
    const QByteArray original = wavBytes(clip.samples);
    writeFile(path, original);
    const double target = SpeechLoudness::targetLufs(10);

    // Stopped before the first span: the file stays as it was.
    const SpeechLoudness::Result stopped = SpeechLoudness::levelFile(path, target, [] { return true; });
    QVERIFY(stopped.stopped);
    QVERIFY(!stopped.changed);
    QCOMPARE(readFile(path), original);

    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 before = processStatusKb("VmRSS");
    const SpeechLoudness::Result result = SpeechLoudness::levelFile(path, target);
    const qint64 grownMb = (processStatusKb("VmHWM") - before) / 1024;
    qInfo(
        "levelled from %.1f to %.1f LUFS, true peak %.1f dBTP; peak resident memory %lld MB above the start",
        result.before, result.after, result.truePeak, grownMb);
    QVERIFY(result.changed);
    QVERIFY2(std::fabs(result.after - target) <= 0.5, qPrintable(QString::number(result.after)));
    QVERIFY(result.truePeak <= SpeechLoudness::kCeilingDbtp);

    // The whole file is at the level, its header and length kept.
    const QByteArray levelled = readFile(path);
    QCOMPARE(levelled.size(), original.size());
    QCOMPARE(levelled.left(WavHeader::kSize), original.left(WavHeader::kSize));
    const Level heard = measure(readWav(path), true);
    QVERIFY2(std::fabs(heard.lufs - target) <= 0.5, qPrintable(QString::number(heard.lufs)));
    // Every minute of it too, so no span was left out or levelled apart.
    const Clip whole = readWav(path);
    for (int minute = 0; minute < 5; ++minute) {
        Clip part;
        part.samples.assign(whole.samples.begin() + minute * 960000,
                            whole.samples.begin() + (minute + 1) * 960000);
        const double lufs = measure(part, true).lufs;
        QVERIFY2(std::fabs(lufs - target) <= 1.0,
                 qPrintable(QStringLiteral("minute %1: %2").arg(minute).arg(lufs)));
    }

#if defined(__SANITIZE_ADDRESS__)
    QSKIP("under AddressSanitizer freed memory stays in its quarantine");
#endif
    if (!peakReset)
        QSKIP("the peak of resident memory cannot be reset here");
    QVERIFY2(grownMb < 80, qPrintable(QString::number(grownMb)));
}

void TestSpeechLoudness::workerLevelsEveryRecordingBeforeItIsHeard_data()
{
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QByteArray>("tool"); // the cloud tool's script; empty: none
    QTest::newRow("local voice") << "xf_xiaoyan" << QByteArray();
    QTest::newRow("cloud voice") << "tx_101000" << QByteArray("cp \"$(dirname \"$0\")/voice.wav\" \"$1\"\n");
    QTest::newRow("local voice standing in") << "tx_101001" << QByteArray("exit 3\n");
}

void TestSpeechLoudness::workerLevelsEveryRecordingBeforeItIsHeard()
{
    QFETCH(QString, voice);
    QFETCH(QByteArray, tool);
    FakeClock clock;
    AppSettings::instance().setYusheng(voice);
    AppSettings::instance().volume = 7;
    // The local engine's recording is quiet, the cloud's loud.
    const QString local = m_locations->workDir() + "/local.wav";
    QVERIFY(soxTone(local, 16000, 1, 500, 0.02));
    const QString cloud = m_locations->programDir() + "/voice.wav";
    QVERIFY(soxTone(cloud, 16000, 1, 700, 0.9));
    if (!tool.isEmpty()) {
        const QString path = CloudTool::programPath();
        writeFile(path, "#!/bin/sh\n" + tool);
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    }

    auto *engine = new MeasuringEngine(readFile(local));
    Speake speake{std::unique_ptr<SpeechEngine>(engine)};
    QList<int> reports;
    QMutex lock;
    QObject::connect(
        &speake, &Speake::ActionFinished, &speake,
        [&](int index) {
            QMutexLocker l(&lock);
            reports << index;
        },
        Qt::DirectConnection);
    speake.SpeakAudio(1, 0, QStringLiteral("欢迎光临, ."), true);
    speake.start();
    QVERIFY(QTest::qWaitFor(
        [&] {
            QMutexLocker l(&lock);
            return !reports.isEmpty();
        },
        20000));
    speake.shutDown();

    QCOMPARE(engine->heard().size(), 1);
    const Level heard = engine->heard().first();
    const double target = SpeechLoudness::targetLufs(7);
    QVERIFY2(std::fabs(heard.lufs - target) <= 0.5, qPrintable(QString::number(heard.lufs)));
    QVERIFY2(heard.truePeak <= SpeechLoudness::kCeilingDbtp, qPrintable(QString::number(heard.truePeak)));
    // What the cache keeps is what was heard; the stand-in is not kept.
    const QString cached = SpeechCache::filePath(QStringLiteral("欢迎光临, ."));
    if (tool == "exit 3\n") {
        QVERIFY(!QFile::exists(cached));
    } else {
        QVERIFY(std::fabs(measure(readWav(cached), true).lufs - heard.lufs) < 0.01);
    }
}

QTEST_GUILESS_MAIN(TestSpeechLoudness)
#include "tst_speech_loudness.moc"
