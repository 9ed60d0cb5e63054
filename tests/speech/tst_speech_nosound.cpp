// Runs with PULSE_SERVER pointing at no server: speech items must still take
// their time and report, so the modes go on with their lists.
#include "SoundCheck.h"

#include "core/AppSettings.h"
#include "speech/PlayWav.h"
#include "speech/Speake.h"
#include "speech/SpeechCache.h"
#include "support/TestLocations.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

class TestSpeechNoSound : public QObject
{
    Q_OBJECT

private slots:
    void itemsFinishAndReportWithoutSound();
};

void TestSpeechNoSound::itemsFinishAndReportWithoutSound()
{
    TestLocations locations;
    AppSettings::instance().resetToDefaults();

    Speake worker;
    QList<int> reports;
    connect(&worker, &Speake::ActionFinished, this, [&](int index) { reports.append(index); });
    worker.start();

    const QString text = QStringLiteral("你好，欢迎光临。");
    QElapsedTimer elapsed;
    elapsed.start();
    worker.SpeakAudio(1, 0, text, true);
    worker.SpeakAudio(2, 1, "200", true);
    worker.SpeakAudio(0x01000003, 0, text, true);
    QTRY_COMPARE_WITH_TIMEOUT(reports, (QList<int>{1, 2, 0x01000003}), 20000);

    QFile file(SpeechCache::filePath(text));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(checkCacheLayout(bytes), QString());

    // Both speech items waited for the sentence and its margin, without sound.
    const qint64 lengthMs = PlanWavPlayback(bytes.left(44), bytes.size()).durationMs;
    QVERIFY2(elapsed.elapsed() >= 2 * (lengthMs + 800) + 200,
             qPrintable(QStringLiteral("%1 ms for two items of %2 ms").arg(elapsed.elapsed()).arg(lengthMs)));

    QFile log(locations.logFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    QCOMPARE(lines.count("begin to synth"), 1); // the second time came from the cache
    QCOMPARE(lines.count("cannot play sound"), 1);
}

QTEST_GUILESS_MAIN(TestSpeechNoSound)
#include "tst_speech_nosound.moc"
