// The widget-free half of export: ffmpeg's argument lists and where ffmpeg is
// taken from, the concat list with its silence files, and the background job
// that runs ffmpeg (really run here) and judges its result.
#include "ExportFixtures.h"

#include "common/AppPaths.h"
#include "modes/text/AudioExportJob.h"
#include "modes/text/ExportCommands.h"
#include "modes/text/ExportConcat.h"
#include "support/TestLocations.h"

#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>

#include <atomic>

#include <memory>

using namespace ExportFixtures;
using Result = AudioExportJob::Result;

class TextExportCoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_loc = std::make_unique<TestLocations>();
        m_path = qgetenv("PATH");
    }
    void cleanup()
    {
        qputenv("PATH", m_path);
        m_loc.reset();
    }

    void mixVolume_data();
    void mixVolume();
    void mixedMusicFollowsTheTrackGain();
    void argumentsEqualTheCommandLines();
    void ffmpegIsTakenFromBesideTheProgramFirst();
    void cacheFileIsNamedByTheSpokenContent();

    void concatListOfThreePlayedRows();
    void pauseRowGetsItsSilenceWritten();
    void neverPlayedTextRowStopsTheList();
    void concatPlanWritesNothing();

    void jobConvertsAndJoinsInTheCacheDir();
    void jobFailures_data();
    void jobFailures();
    void failedStepStopsTheJob();
    void cancelEndsFfmpegAndRemovesThePartialOutput();
    void jobWritesTheSilencesBeforeJoining();
    void silencesAreWrittenOffTheCallersThread_data();
    void silencesAreWrittenOffTheCallersThread();

private:
    // Runs the job to its end and returns its result.
    Result run(AudioExportJob &job)
    {
        QSignalSpy done(&job, &AudioExportJob::finished);
        job.start();
        // Reported from the event loop, never from inside start().
        if (!done.isEmpty())
            qFatal("finished() came from inside start()");
        if (!done.wait(60000))
            qFatal("the export job never finished");
        return done.first().first().value<Result>();
    }
    QString cache() const { return m_loc->cacheDir(); }

    std::unique_ptr<TestLocations> m_loc;
    QByteArray m_path;
};

void TextExportCoreTest::mixVolume_data()
{
    QTest::addColumn<int>("musicVol");
    QTest::addColumn<QString>("volume");
    QTest::newRow("75") << 75 << "0.5";
    QTest::newRow("150") << 150 << "1";
    QTest::newRow("50") << 50 << "0.333333";
    QTest::newRow("100") << 100 << "0.666667";
    QTest::newRow("1") << 1 << "0.00666667";
    QTest::newRow("0") << 0 << "0";
}

void TextExportCoreTest::mixVolume()
{
    QFETCH(int, musicVol);
    QFETCH(QString, volume);
    QCOMPARE(ExportCommands::mixVolume(musicVol), volume);
    // The track's loudness gain scales it: -6.0206 dB halves it, +20 dB is ten times.
    QCOMPARE(ExportCommands::mixVolume(musicVol, 0.0), volume);
    const double plain = musicVol / 150.0;
    const double halved = ExportCommands::mixVolume(musicVol, -20 * std::log10(2.0)).toDouble();
    const double tenfold = ExportCommands::mixVolume(musicVol, 20.0).toDouble();
    QVERIFY2(qAbs(halved - plain / 2) <= 1e-5 * plain, qPrintable(QString::number(halved)));
    QVERIFY2(qAbs(tenfold - plain * 10) <= 1e-5 * plain * 10, qPrintable(QString::number(tenfold)));
}

namespace {
// RMS (dBFS) of the 16-bit PCM of a WAV file ffmpeg wrote, from `fromS` to `toS`.
double rmsDb(const QString &path, double fromS, double toS, int rate, int channels)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -200;
    const QByteArray bytes = f.readAll();
    const qsizetype data = bytes.indexOf("data") + 8;
    if (data < 8)
        return -200;
    const qsizetype from = data + qsizetype(fromS * rate) * channels * 2;
    const qsizetype to = std::min<qsizetype>(bytes.size(), data + qsizetype(toS * rate) * channels * 2);
    double sum = 0;
    qsizetype n = 0;
    for (qsizetype i = from; i + 1 < to; i += 2, ++n) {
        const double v = qFromLittleEndian<qint16>(bytes.constData() + i) / 32768.0;
        sum += v * v;
    }
    return n ? 10 * std::log10(sum / double(n)) : -200;
}
} // namespace

void TextExportCoreTest::mixedMusicFollowsTheTrackGain()
{
    // The music alone is heard for the first six seconds: its level there is
    // the mixing volume with the track's gain.
    const QString row = QStringLiteral("欢迎光临");
    const QString in = playRow(row, 500);
    const QString music = makeMusic(m_loc->workDir() + "/music.mp3", 10);
    QList<double> levels;
    for (double gainDb : {0.0, -9.0, 6.0}) {
        const QString out = m_loc->workDir() + QStringLiteral("/mixed%1.wav").arg(levels.size());
        AudioExportJob::Step mix{
            ExportCommands::mixArguments(in, music, ExportCommands::mixVolume(75, gainDb), out), out,
            QString()};
        AudioExportJob job(ExportCommands::ffmpegProgram(), {mix});
        QCOMPARE(run(job), Result::Succeeded);
        levels << rmsDb(out, 1.0, 5.0, 16000, 2);
    }
    qInfo("music in the export: %.2f dB at 0 dB gain, %.2f dB at -9 dB, %.2f dB at +6 dB", levels[0],
          levels[1], levels[2]);
    QVERIFY2(levels[0] > -40, qPrintable(QString::number(levels[0])));
    QVERIFY2(qAbs(levels[1] - levels[0] + 9.0) < 0.3, qPrintable(QString::number(levels[1] - levels[0])));
    QVERIFY2(qAbs(levels[2] - levels[0] - 6.0) < 0.3, qPrintable(QString::number(levels[2] - levels[0])));
}

void TextExportCoreTest::argumentsEqualTheCommandLines()
{
    // The command lines as a shell-less Windows program would have written
    // them, split the way a command interpreter would.
    const QString ff = "/opt/my tools/ffmpeg";
    const QString in = "/tmp/a b/c.wav";
    const QString out = "/home/x/My Desktop/out file.mp3";
    const QString bg = "/music/track one.mp3";
    auto split = [&](QString line) {
        line.replace("{ffmpeg}", ff).replace("{in}", in).replace("{out}", out).replace("{bg}", bg);
        line.replace("{list}", "/c/concat.txt").replace("{joined}", "/c/concat.wav");
        QStringList args = QProcess::splitCommand(line.replace("{vol}", "0.5"));
        return args.mid(1);
    };
    QCOMPARE(ExportCommands::convertArguments(in, out), split(R"("{ffmpeg}" -i "{in}" "{out}" -y)"));
    QCOMPARE(
        ExportCommands::mixArguments(in, bg, "0.5", out),
        split(
            R"("{ffmpeg}"  -i "{in}" -i "{bg}" -filter_complex "[0:a]aformat=sample_fmts=fltp:channel_layouts=stereo,volume=1.0,adelay=6000|6000[a0];[1:a]aformat=sample_fmts=fltp:channel_layouts=stereo,volume={vol},adelay=100|100[a1];[a0][a1]amix=inputs=2:duration=first[aout]" -map "[aout]" -ac 2 "{out}" -y)"));
    QCOMPARE(ExportCommands::joinArguments("/c/concat.txt", "/c/concat.wav"),
             split(R"("{ffmpeg}" -f concat -i "{list}" -c copy "{joined}" -y)"));
    QCOMPARE(ExportCommands::mixArguments(in, bg, "0.5", out).at(5).count("volume=0.5"), 1);
}

void TextExportCoreTest::ffmpegIsTakenFromBesideTheProgramFirst()
{
    const QString local = m_loc->programDir() + "/ffmpeg";
    const QString fromPath = QStandardPaths::findExecutable("ffmpeg");
    QVERIFY2(!fromPath.isEmpty(), "ffmpeg must be installed for the export tests");
    QCOMPARE(ExportCommands::ffmpegProgram(), fromPath);

    // A file that cannot be run does not count.
    QFile plain(local);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QCOMPARE(ExportCommands::ffmpegProgram(), fromPath);

    writeScript(local, "exit 0");
    QCOMPARE(ExportCommands::ffmpegProgram(), local);

    QFile::remove(local);
    qputenv("PATH", "");
    QCOMPARE(ExportCommands::ffmpegProgram(), QString());
}

void TextExportCoreTest::cacheFileIsNamedByTheSpokenContent()
{
    // md5("abc, .") and md5 of the UTF-8 bytes of "欢迎光临, .".
    QCOMPARE(ExportCommands::cacheFileOf("abc", "/c/"), QString("/c/3b18ad2579947613de6b45e8e356bd44.wav"));
    QCOMPARE(ExportCommands::cacheFileOf("  abc \n", "/c/"),
             QString("/c/3b18ad2579947613de6b45e8e356bd44.wav"));
    QCOMPARE(ExportCommands::cacheFileOf("欢迎光临", "/c/"),
             QString("/c/ecc19255bfeba687584fef06b6263952.wav"));
}

void TextExportCoreTest::concatListOfThreePlayedRows()
{
    const QStringList rows = {"一", "二", "三"};
    QStringList names;
    for (const QString &r : rows)
        names << QFileInfo(playRow(r, 300)).fileName();

    const ExportConcat::Result result = ExportConcat::build(rows, cache());
    QCOMPARE(result.missingItem, 0);
    const QByteArray expected = "file 'interval.wav'\r\n"
                                "file '" +
                                names[0].toUtf8() +
                                "'\r\n"
                                "file 'interval.wav'\r\n"
                                "file '" +
                                names[1].toUtf8() +
                                "'\r\n"
                                "file 'interval.wav'\r\n"
                                "file '" +
                                names[2].toUtf8() + "'\r\n" +
                                QByteArray("file 'interval.wav'\r\n").repeated(5);
    QCOMPARE(result.list, expected);
    QCOMPARE(result.list.count("\r\n"), 11);
    QCOMPARE(QFileInfo(cache() + "interval.wav").size(), qint64(32044));
}

void TextExportCoreTest::pauseRowGetsItsSilenceWritten()
{
    const QString spoken = QFileInfo(playRow("一", 300)).fileName();
    const QString silence = ExportCommands::cacheFileOf("延时2秒", cache());
    QVERIFY(!QFile::exists(silence));

    const ExportConcat::Result result = ExportConcat::build({"一", " 延时2秒 "}, cache());
    QCOMPARE(result.missingItem, 0);
    QCOMPARE(QFileInfo(silence).size(), qint64(64044));
    QCOMPARE(result.list, "file 'interval.wav'\r\nfile '" + spoken.toUtf8() +
                              "'\r\nfile 'interval.wav'\r\nfile '" + QFileInfo(silence).fileName().toUtf8() +
                              "'\r\n" + QByteArray("file 'interval.wav'\r\n").repeated(5));

    // An existing interval or silence file is used as it is.
    QFile marker(cache() + "interval.wav");
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.write("kept");
    marker.close();
    ExportConcat::build({"延时2秒"}, cache());
    QCOMPARE(QFileInfo(cache() + "interval.wav").size(), qint64(4));
}

void TextExportCoreTest::neverPlayedTextRowStopsTheList()
{
    playRow("一", 300);
    playRow("三", 300);
    const ExportConcat::Result result = ExportConcat::build({"一", "二", "三", "延时5秒"}, cache());
    QCOMPARE(result.missingItem, 2);
    // The walk stopped before the pause row: its silence was not written.
    QVERIFY(!QFile::exists(ExportCommands::cacheFileOf("延时5秒", cache())));
}

void TextExportCoreTest::concatPlanWritesNothing()
{
    const QString spoken = QFileInfo(playRow("一", 300)).fileName();
    const QString silence = ExportCommands::cacheFileOf("延时2秒", cache());
    const ExportConcat::Result plan = ExportConcat::plan({"一", " 延时2秒 "}, cache());
    QCOMPARE(plan.missingItem, 0);
    QCOMPARE(plan.silences.size(), 2);
    QCOMPARE(plan.silences[0].path, cache() + "interval.wav");
    QCOMPARE(plan.silences[0].ms, 1000);
    QCOMPARE(plan.silences[1].path, silence);
    QCOMPARE(plan.silences[1].ms, 2000);
    QVERIFY(!QFile::exists(silence));
    QVERIFY(!QFile::exists(cache() + "interval.wav"));
    // The same list as when the files are written on the spot.
    QCOMPARE(plan.list, ExportConcat::build({"一", " 延时2秒 "}, cache()).list);
    // What is there already is not planned again.
    QVERIFY(ExportConcat::plan({"一", "延时2秒"}, cache()).silences.isEmpty());
}

void TextExportCoreTest::jobConvertsAndJoinsInTheCacheDir()
{
    const QStringList rows = {"一", "二"};
    playRow(rows[0], 500);
    playRow(rows[1], 700);
    const ExportConcat::Result concat = ExportConcat::build(rows, cache());
    QFile list(cache() + "concat.txt");
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(concat.list);
    list.close();

    const QString out = m_loc->workDir() + "/joined out.mp3";
    AudioExportJob::Step join{ExportCommands::joinArguments(cache() + "concat.txt", cache() + "concat.wav"),
                              cache() + "concat.wav", cache()};
    AudioExportJob::Step convert{ExportCommands::convertArguments(cache() + "concat.wav", out), out,
                                 QString()};
    const QString cwd = QDir::currentPath();
    AudioExportJob job(ExportCommands::ffmpegProgram(), {join, convert});
    QCOMPARE(run(job), Result::Succeeded);
    QCOMPARE(QDir::currentPath(), cwd);
    QVERIFY(!job.isRunning());

    // 1 s + 0.5 s + 1 s + 0.7 s + 5 s
    const Probe joined = probe(cache() + "concat.wav");
    qInfo("concat.wav: %.3f s, %d channel(s)", joined.seconds, joined.channels);
    QVERIFY2(qAbs(joined.seconds - 8.2) < 0.05, qPrintable(QString::number(joined.seconds)));
    const Probe mp3 = probe(out);
    qInfo("%s: %.3f s, %d channel(s)", qPrintable(QFileInfo(out).fileName()), mp3.seconds, mp3.channels);
    QVERIFY2(qAbs(mp3.seconds - 8.2) < 0.15, qPrintable(QString::number(mp3.seconds)));
    QCOMPARE(mp3.channels, 1);
}

void TextExportCoreTest::jobFailures_data()
{
    // How ffmpeg is found or behaves; the output file exists beforehand with
    // an older export's content in every case.
    QTest::addColumn<QString>("ffmpeg"); // "real", "none", "unstartable", or a script body
    QTest::addColumn<QString>("input");  // "wav" or "garbage"
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("bad input, real ffmpeg fails") << "real"
                                                  << "garbage" << QByteArray("ffmpeg exited with status");
    QTest::newRow("exit 0 without writing") << "exit 0"
                                            << "wav" << QByteArray("ffmpeg wrote nothing to");
    QTest::newRow("killed") << "kill -9 $$"
                            << "wav" << QByteArray("ffmpeg crashed");
    QTest::newRow("no ffmpeg anywhere")
        << "none"
        << "wav" << QByteArray("ffmpeg was found neither next to the program nor on PATH");
    QTest::newRow("cannot be started") << "unstartable"
                                       << "wav" << QByteArray("cannot start");
}

void TextExportCoreTest::jobFailures()
{
    QFETCH(QString, ffmpeg);
    QFETCH(QString, input);
    QFETCH(QByteArray, logged);

    const QString in = cache() + "in.wav";
    if (input == "wav") {
        writeTone(in, 500);
    } else {
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    }
    const QString out = m_loc->workDir() + "/old export.mp3";
    QFile old(out);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an earlier export");
    old.close();

    QString program;
    if (ffmpeg == "real") {
        program = ExportCommands::ffmpegProgram();
    } else if (ffmpeg == "unstartable") {
        program = m_loc->programDir() + "/no-such-ffmpeg";
    } else if (ffmpeg != "none") {
        program = m_loc->programDir() + "/ffmpeg";
        writeScript(program, ffmpeg);
    }
    AudioExportJob job(program, {{ExportCommands::convertArguments(in, out), out, QString()}});
    QCOMPARE(run(job), Result::Failed);
    QVERIFY(job.failureReason().contains(QString::fromUtf8(logged)));

    QFile log(m_loc->logFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY2(text.contains("export failed: " + logged), text.constData());
    // What was there before is left alone.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("an earlier export"));
}

void TextExportCoreTest::failedStepStopsTheJob()
{
    const QString calls = m_loc->workDir() + "/calls";
    const QString program = m_loc->programDir() + "/ffmpeg";
    // Writes half an output, then fails.
    writeScript(program, QStringLiteral("echo run >> '%1'\nfor a; do last=$prev; prev=$a; done\n"
                                        "printf partial > \"$last\"\nexit 1")
                             .arg(calls));
    const QString joined = cache() + "concat.wav";
    const QString out = m_loc->workDir() + "/out.mp3";
    AudioExportJob job(program,
                       {{ExportCommands::joinArguments(cache() + "concat.txt", joined), joined, cache()},
                        {ExportCommands::convertArguments(joined, out), out, QString()}});
    QCOMPARE(run(job), Result::Failed);
    QFile f(calls);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("run\n"));
    QVERIFY(!QFile::exists(joined)); // its partial output went with it
    QVERIFY(!QFile::exists(out));
}

void TextExportCoreTest::cancelEndsFfmpegAndRemovesThePartialOutput()
{
    const QString program = m_loc->programDir() + "/ffmpeg";
    const QString pidFile = m_loc->workDir() + "/pid";
    writeScript(program, QStringLiteral("for a; do last=$prev; prev=$a; done\n"
                                        "printf partial > \"$last\"\necho $$ > '%1'\n"
                                        "exec sleep 60")
                             .arg(pidFile));
    const QString in = cache() + "in.wav";
    writeTone(in, 500);
    for (bool byDestructor : {false, true}) {
        const QString out = m_loc->workDir() + "/out.mp3";
        QFile::remove(pidFile);
        auto job = std::make_unique<AudioExportJob>(
            program,
            QList<AudioExportJob::Step>{{ExportCommands::convertArguments(in, out), out, QString()}});
        QSignalSpy done(job.get(), &AudioExportJob::finished);
        job->start();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile) && QFile::exists(out), 10000);
        QFile pf(pidFile);
        QVERIFY(pf.open(QIODevice::ReadOnly));
        const QByteArray pid = pf.readAll().trimmed();
        QVERIFY(QFile::exists("/proc/" + pid));

        if (byDestructor) {
            job.reset();
        } else {
            job->cancel();
            QCOMPARE(done.count(), 1);
            QCOMPARE(done.first().first().value<Result>(), Result::Cancelled);
            QVERIFY(!job->isRunning());
        }
        QVERIFY(!QFile::exists(out));
        // Reaped and gone, not left running.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists("/proc/" + pid), 5000);
    }
}

void TextExportCoreTest::jobWritesTheSilencesBeforeJoining()
{
    const QStringList rows = {"一", "延时2秒"};
    playRow(rows[0], 500);
    const ExportConcat::Result concat = ExportConcat::plan(rows, cache());
    QFile list(cache() + "concat.txt");
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(concat.list);
    list.close();

    const QString joined = cache() + "concat.wav";
    AudioExportJob job(ExportCommands::ffmpegProgram(),
                       {{ExportCommands::joinArguments(cache() + "concat.txt", joined), joined, cache()}});
    job.setSilences(concat.silences);
    QCOMPARE(run(job), Result::Succeeded);
    QCOMPARE(QFileInfo(cache() + "interval.wav").size(), qint64(32044));
    QCOMPARE(QFileInfo(ExportCommands::cacheFileOf(rows[1], cache())).size(), qint64(64044));
    // 1 s + 0.5 s + 1 s + 2 s + 5 s
    const Probe p = probe(joined);
    QVERIFY2(qAbs(p.seconds - 9.5) < 0.05, qPrintable(QString::number(p.seconds)));
}

void TextExportCoreTest::silencesAreWrittenOffTheCallersThread_data()
{
    QTest::addColumn<QString>("ending"); // how the blocked write ends
    QTest::addColumn<int>("result");     // -1: the job is destroyed, no report
    QTest::newRow("written") << "release" << int(Result::Succeeded);
    QTest::newRow("write fails") << "fail" << int(Result::Failed);
    QTest::newRow("cancelled") << "cancel" << int(Result::Cancelled);
    QTest::newRow("job destroyed") << "destroy" << -1;
}

void TextExportCoreTest::silencesAreWrittenOffTheCallersThread()
{
    QFETCH(QString, ending);
    QFETCH(int, result);
    const QString calls = m_loc->workDir() + "/calls";
    const QString program = m_loc->programDir() + "/ffmpeg";
    writeScript(program, QStringLiteral("echo run >> '%1'\nfor a; do last=$prev; prev=$a; done\n"
                                        "printf done > \"$last\"")
                             .arg(calls));
    const QString out = m_loc->workDir() + "/out.mp3";

    // A writer that holds on until the test lets it go (or the job asks it to stop).
    QSemaphore entered, release;
    std::atomic<QThread *> writerThread{nullptr};
    std::atomic<bool> sawCancel{false};
    const bool fail = ending == "fail";
    auto job = std::make_unique<AudioExportJob>(
        program, QList<AudioExportJob::Step>{
                     {ExportCommands::convertArguments(cache() + "in.wav", out), out, QString()}});
    job->setSilences({{cache() + "a.wav", 1000}, {cache() + "b.wav", 3600000}});
    job->setSilenceWriter([&](const QString &, int, const std::atomic<bool> &cancel) {
        writerThread = QThread::currentThread();
        entered.release();
        while (!release.tryAcquire(1, 5)) {
            if (cancel) {
                sawCancel = true;
                return false;
            }
        }
        return !fail;
    });
    QSignalSpy done(job.get(), &AudioExportJob::finished);
    job->start();
    // The caller's event loop runs on while the writer is held.
    QVERIFY(QTest::qWaitFor([&] { return entered.available() > 0; }, 10000));
    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    QTRY_VERIFY(timerFired);
    QVERIFY(writerThread.load() != QThread::currentThread());
    QVERIFY(job->isRunning());
    QVERIFY(!QFile::exists(calls)); // ffmpeg waits for its input

    if (ending == "cancel") {
        job->cancel();
        QCOMPARE(done.count(), 1);
    } else if (ending == "destroy") {
        job.reset(); // returns once the writer has let go
        QVERIFY(sawCancel);
    } else {
        release.release(2);
        QVERIFY(done.wait(30000));
    }
    if (result >= 0) {
        QCOMPARE(done.count(), 1);
        QCOMPARE(int(done.first().first().value<Result>()), result);
    }
    QCOMPARE(QFile::exists(calls), ending == "release");
    if (ending == "cancel")
        QTRY_VERIFY(sawCancel);
    if (ending == "fail")
        QVERIFY(job->failureReason().contains("silence"));
}

QTEST_GUILESS_MAIN(TextExportCoreTest)
#include "tst_text_export_core.moc"
