// Plays real speech through the private sound server of scripts/with-sound.sh
// and listens to its null sink's monitor.
#include "SoundCheck.h"

#include "common/Globals.h"
#include "core/AppSettings.h"
#include "speech/PlayWav.h"
#include "speech/Speake.h"
#include "speech/SpeechCache.h"
#include "support/TestLocations.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace {

// Records the sink's monitor into a WAV file while it lives.
class MonitorRecording
{
public:
    explicit MonitorRecording(const QString &file)
    {
        const QString sink = qEnvironmentVariable("OSTREVAN_TEST_SINK", QStringLiteral("ci"));
        m_recorder.start(QStringLiteral("parecord"),
                         {QStringLiteral("--latency-msec=20"), QStringLiteral("-d"), sink + ".monitor",
                          QStringLiteral("--file-format=wav"), file});
        m_started = m_recorder.waitForStarted(5000);
        // A monitor delivers nothing for about 0.7 s after a recorder connects.
        QTest::qWait(1000);
    }
    ~MonitorRecording() { stop(); }

    bool started() const { return m_started; }
    void stop()
    {
        if (m_recorder.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_recorder.processId()), SIGINT); // lets it finish the file
        if (!m_recorder.waitForFinished(5000)) {
            m_recorder.kill();
            m_recorder.waitForFinished(5000);
        }
    }

private:
    QProcess m_recorder;
    bool m_started = false;
};

const QString kSentence =
    QStringLiteral("欢迎光临本超市，今天的新鲜苹果每斤3.5元，香蕉每斤两块九毛八，鸡蛋每斤四块二，"
                   "欢迎各位顾客选购，祝您购物愉快。");

} // namespace

class TestSpeechSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void speechIsHeardAndStopSilencesIt();
};

void TestSpeechSound::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QSKIP("needs the private sound server: run under scripts/with-sound.sh");
    if (QStandardPaths::findExecutable(QStringLiteral("parecord")).isEmpty())
        QSKIP("parecord (pulseaudio-utils) is not installed");
}

void TestSpeechSound::speechIsHeardAndStopSilencesIt()
{
    TestLocations locations;
    AppSettings::instance().resetToDefaults();
    g_stopPlay = false;

    Speake worker;
    QList<int> reports;
    connect(&worker, &Speake::ActionFinished, this, [&](int index) { reports.append(index); });
    worker.start();

    const QString cached = SpeechCache::filePath(kSentence);
    QElapsedTimer sinceQueued;
    {
        MonitorRecording speech(locations.workDir() + "/speech.wav");
        QVERIFY(speech.started());
        worker.SpeakAudio(5, 0, kSentence, true);
        sinceQueued.start();
        QTest::qWait(2500);
        speech.stop();
    }
    const SoundLevel heard = measureWav(locations.workDir() + "/speech.wav");
    QVERIFY(heard.valid);
    QVERIFY2(heard.rms > 0.02 && heard.peak > 0.1,
             qPrintable(QStringLiteral("rms %1, peak %2").arg(heard.rms).arg(heard.peak)));

    // The sentence went into the cache under its MD5 name, in the canonical layout.
    QFile file(cached);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(checkCacheLayout(bytes), QString());
    const qint64 lengthMs = PlanWavPlayback(bytes.left(44), bytes.size()).durationMs;

    // Stop: the report comes at once and the sink falls silent, while the
    // sentence itself would still be playing.
    g_stopPlay = true;
    QTRY_COMPARE_WITH_TIMEOUT(reports, QList<int>{5}, 2000);
    QTest::qWait(300);
    {
        MonitorRecording after(locations.workDir() + "/after.wav");
        QVERIFY(after.started());
        QTest::qWait(800);
        after.stop();
    }
    QVERIFY2(lengthMs > sinceQueued.elapsed() + 500,
             qPrintable(QStringLiteral("the sentence (%1 ms) must outlast the check (%2 ms)")
                            .arg(lengthMs)
                            .arg(sinceQueued.elapsed())));
    const SoundLevel silence = measureWav(locations.workDir() + "/after.wav");
    QVERIFY(silence.valid);
    QVERIFY(silence.frames > 4800); // at least 0.1 s recorded
    QVERIFY2(silence.peak < 0.001, qPrintable(QStringLiteral("peak %1").arg(silence.peak)));
    g_stopPlay = false;
}

QTEST_GUILESS_MAIN(TestSpeechSound)
#include "tst_speech_sound.moc"
