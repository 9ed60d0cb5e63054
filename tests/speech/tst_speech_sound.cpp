// Plays real speech through the private sound server of scripts/with-sound.sh
// and listens to its null sink's monitor.
#include "SoundCheck.h"

#include "../music/SoundMeter.h"

#include "core/AppSettings.h"
#include "speech/PlayWav.h"
#include "speech/Speake.h"
#include "speech/SpeechCache.h"
#include "support/TestLocations.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {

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
    if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        QSKIP("parec (pulseaudio-utils) is not installed");
}

void TestSpeechSound::speechIsHeardAndStopSilencesIt()
{
    TestLocations locations;
    AppSettings::instance().resetToDefaults();
    SoundMeter meter;
    QVERIFY(meter.start());

    Speake worker;
    QList<int> reports;
    connect(&worker, &Speake::ActionFinished, this, [&](int index) { reports.append(index); });
    worker.start();

    // Heard once its synthesis is done, however long that takes on a busy machine.
    const QString cached = SpeechCache::filePath(kSentence);
    worker.SpeakAudio(5, 0, kSentence, true);
    const double heard = meter.loudestUntil(0.02, 30000);
    QElapsedTimer sinceHeard;
    sinceHeard.start();
    QVERIFY2(heard > 0.02, qPrintable(QStringLiteral("rms %1").arg(heard)));

    // The sentence went into the cache under its MD5 name, in the canonical layout.
    QFile file(cached);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(checkCacheLayout(bytes), QString());
    const qint64 lengthMs = PlanWavPlayback(bytes.left(44), bytes.size()).durationMs;

    // Stop: the report comes at once and the sink falls silent, while the
    // sentence itself would still be playing.
    worker.stopRequest() = true;
    QTRY_COMPARE_WITH_TIMEOUT(reports, QList<int>{5}, 5000);
    QVERIFY(meter.waitForQuiet(0.001, 5000));
    const qint64 stoppedAfter = sinceHeard.elapsed();
    const double after = meter.level(800);
    QVERIFY2(lengthMs > stoppedAfter + 500,
             qPrintable(QStringLiteral("the sentence (%1 ms) must outlast the check (%2 ms)")
                            .arg(lengthMs)
                            .arg(stoppedAfter)));
    QVERIFY2(after >= 0 && after < 0.001, qPrintable(QStringLiteral("rms %1").arg(after)));
    worker.stopRequest() = false;
}

QTEST_GUILESS_MAIN(TestSpeechSound)
#include "tst_speech_sound.moc"
