// Speech figures: synthesis time against the espeak-ng command, the speech
// rate, peak memory for long texts, how fast a stop ends a synthesis, the latency
// from queuing a cached item to its first sample on the sink, and the worker's
// CPU use while idle. Sound figures need a sound server with a sink whose
// monitor can be recorded (scripts/with-sound.sh provides "ci").
#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "common/WavHeader.h"
#include "core/AnnouncementLength.h"
#include "core/AppSettings.h"
#include "log/Log.h"
#include "speech/Speake.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechLoudness.h"
#include "speech/TTS.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// Sorts a copy and takes the element at size/2, so an even count gives the upper of the two middle
// values (four values give index 2) and an empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Works from nanoseconds so that sub-millisecond figures survive, which elapsed() would round to
// whole milliseconds.
double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

const QString kShort = QStringLiteral("欢迎光临本店，今天苹果特价每斤三块五元。");

QString longText()
{
    const QString sentences = QStringLiteral(
        "各位顾客朋友们大家好，欢迎光临本超市。今天生鲜区的新鲜苹果每斤三块五，香蕉每斤两块九毛八，"
        "鸡蛋每斤四块二，数量有限，欢迎选购。本店营业时间为早上八点到晚上十点，请您合理安排购物时间。"
        "结账时请排队，并保管好自己的随身物品。如需帮助，请联系服务台的工作人员。祝您购物愉快，"
        "生活幸福，欢迎再次光临，谢谢。");
    // Keeps 149 characters and closes them with a full stop, so the paragraph is always exactly
    // 150 characters long.
    return sentences.left(149) + QStringLiteral("。");
}

// Runs nine rounds, each timing one synthesis by TTS::TextToSpeech and one by the espeak-ng
// command for the same text, then prints both medians and their ratio. Our engine gets the text
// converted to the system encoding, while the command gets the QString.
void benchSynthesis(const QString &label, const QString &text, const QString &dir)
{
    constexpr int kRuns = 9;
    const QByteArray text8 = SystemCodec::toSystem(text);
    std::vector<double> ours;
    std::vector<double> command;
    for (int i = 0; i < kRuns; ++i) {
        const QString path = dir + QStringLiteral("/ours%1.wav").arg(i);
        QElapsedTimer t;
        t.start();
        const int ret = TTS::TextToSpeech(text8.constData(), "xiaoyan", path.toUtf8().constData());
        ours.push_back(msSince(t));
        // A run that fails is still timed and counted in the median; only its return code is
        // printed.
        if (ret != 0)
            printf("  TTS::TextToSpeech returned %d\n", ret);
        // Removed after each run, so every synthesis writes a new file; espeak-ng writes to the
        // same path every round.
        QFile::remove(path);

        QProcess espeak;
        t.restart();
        espeak.start(QStringLiteral("espeak-ng"),
                     {QStringLiteral("-v"), QStringLiteral("cmn-latn-pinyin"), QStringLiteral("-w"),
                      dir + QStringLiteral("/espeak.wav"), text});
        // The time is recorded whether the command finished or the 60 s wait ran out.
        espeak.waitForFinished(60000);
        command.push_back(msSince(t));
    }
    const double a = median(ours);
    const double b = median(command);
    printf("synthesis, %s (%lld characters): TTS::TextToSpeech %.1f ms, espeak-ng -w %.1f ms, "
           "ratio %.2f (target <= 1.5), medians of %d\n",
           qPrintable(label), (long long)text.size(), a, b, a / b, kRuns);
}

// A cached item whose audio is loud from its very first sample.
QString prepareToneItem()
{
    const QString text = QStringLiteral("延迟测试音");
    // 16000 samples at 16 kHz make one second. The 1 kHz sine is shifted by pi/2, so sample 0 is
    // already at the peak of 16000, far above the 3000 that benchLatency treats as sound.
    const int samples = 16000; // 1 s
    QByteArray audio(samples * 2, '\0');
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(16000 * std::sin(2 * M_PI * 1000 * i / 16000.0 + M_PI / 2)),
                                audio.data() + 2 * i);
    // Written where the cache looks for this text, so the worker plays it without synthesising;
    // the header is sized to the audio bytes that follow it.
    QFile f(SpeechCache::filePath(text));
    f.open(QIODevice::WriteOnly);
    f.write(WavHeader::make(quint32(audio.size())) + audio);
    return text;
}

void benchLatency(Speake &worker, std::atomic<int> &reports)
{
    // Runs only when PULSE_SERVER is set and parec can be found; otherwise it prints why it
    // skipped and measures nothing.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") ||
        QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
        printf("latency, cached item to first sample on the sink: skipped (run under "
               "scripts/with-sound.sh)\n");
        return;
    }
    const QString text = prepareToneItem();
    // The sink comes from OSTREVAN_TEST_SINK, defaulting to "ci", and its ".monitor" source is
    // what gets recorded.
    const QString sink = qEnvironmentVariable("OSTREVAN_TEST_SINK", QStringLiteral("ci"));
    constexpr int kRate = 48000;
    QProcess monitor;
    // Records 16-bit mono at 48 kHz and asks for 2 ms of latency, so reads arrive often and the
    // arrival time stays close to the sample's time.
    monitor.start(QStringLiteral("parec"),
                  {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                   QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--channels=1"),
                   QStringLiteral("--latency-msec=2"), QStringLiteral("-d"), sink + ".monitor"});
    if (!monitor.waitForStarted(5000)) {
        printf("latency: parec did not start\n");
        return;
    }
    // Reads and throws away whatever the monitor delivers for the given time, polling every 5 ms,
    // so old audio is never taken as the start of the next run.
    auto drainFor = [&](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            monitor.waitForReadyRead(5);
            monitor.readAll();
        }
    };
    drainFor(1500); // the monitor delivers nothing at first

    // The first sound after the private server started sometimes reached its
    // monitor only after 100-500 ms although the program's first write came
    // within about 10 ms: a one-time set-up on the server's side. That run is
    // shown apart.
    constexpr int kRuns = 11;
    std::vector<double> latencies; // back-dated to the sample's place in its read
    std::vector<double> arrivals;  // when the read holding it arrived: an upper bound
    for (int run = 0; run < kRuns; ++run) {
        QByteArray pending;
        // The report count before queuing; the wait below ends when the worker reports this item
        // as finished.
        const int before = reports;
        QElapsedTimer t;
        t.start();
        worker.SpeakAudio(run, 0, text, true);
        double latency = -1;
        double arrival = -1;
        // Polls in 1 ms steps for up to 3 s. If nothing loud arrives, latency stays -1 and the run
        // is left out of the figures.
        while (latency < 0 && t.elapsed() < 3000) {
            if (!monitor.waitForReadyRead(1))
                continue;
            const double arrived = msSince(t);
            pending += monitor.readAll();
            // Only whole samples are scanned. An odd trailing byte stays in pending and is joined
            // to the next read.
            const qsizetype count = pending.size() / 2;
            for (qsizetype i = 0; i < count; ++i) {
                const int s = qFromLittleEndian<qint16>(pending.constData() + 2 * i);
                if (std::abs(s) > 3000) {
                    // Samples after it in this read arrived together with it.
                    latency = arrived - double(count - 1 - i) * 1000.0 / kRate;
                    arrival = arrived;
                    break;
                }
            }
            // Keeps at most the odd byte. The scanned samples are dropped, since none of them was
            // loud.
            pending = pending.right(pending.size() % 2);
        }
        // The one-second tone is stopped through the worker's flag, then the code waits up to 5 s
        // for its finish report while pumping events. The flag is cleared afterwards so the next
        // item is not stopped at once.
        worker.stopRequest() = true;
        QElapsedTimer wait;
        wait.start();
        while (reports == before && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        worker.stopRequest() = false;
        // Lets the tone's tail pass on the monitor before the next run starts listening.
        drainFor(300);
        // Run 0 never enters the figures. Its arrival prints as -1 if nothing came.
        if (run == 0) {
            printf("latency, first item of this run, shown apart: %.1f ms\n", arrival);
        } else if (latency >= 0) {
            latencies.push_back(latency);
            arrivals.push_back(arrival);
        }
    }
    monitor.kill();
    monitor.waitForFinished();
    // Empty when every run after the first timed out.
    if (latencies.empty()) {
        printf("latency: no sound arrived on the monitor\n");
        return;
    }
    printf("latency, cached item to first sample on the sink, read from its monitor: median %.1f ms, "
           "max %.1f ms (upper bound: the monitor read holding it arrived after median %.1f ms, "
           "max %.1f ms), %zu runs (target <= 30 ms)\n",
           median(latencies), *std::max_element(latencies.begin(), latencies.end()), median(arrivals),
           *std::max_element(arrivals.begin(), arrivals.end()), latencies.size());
    QStringList each;
    for (double a : arrivals)
        each << QString::number(a, 'f', 1);
    printf("  upper bounds in run order (ms): %s\n", qPrintable(each.join(QStringLiteral(", "))));
}

// A figure of /proc/self/status in kB ("VmHWM", "VmRSS").
qint64 statusKb(const QByteArray &key)
{
    // Parses a line such as "VmHWM:   12345 kB": it skips the key and colon, trims, and takes the
    // first space-separated field. It returns -1 if the file does not open or the key is absent.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets the peak of resident memory back to what is resident now.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // True only if the file opened and exactly one byte was written. If it fails, VmHWM keeps the
    // earlier peak, and benchLongText says so.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Repeats the paragraph until it holds at least the given count, then cuts it to exactly that many
// characters; a count of 0 gives an empty string.
QString announcement(int chars)
{
    const QString sentences = QStringLiteral(
        "各位顾客朋友们大家好，欢迎光临本超市。今天生鲜区的新鲜苹果每斤三块五，香蕉每斤两块九毛八，"
        "鸡蛋每斤四块二，数量有限，欢迎选购。本店营业时间为早上八点到晚上十点，请您合理安排购物时间。");
    QString text;
    while (text.size() < chars)
        text += sentences;
    return text.left(chars);
}

// How many characters a minute each speed speaks: what the item limit means in time.
void benchSpeechRate(const QString &dir)
{
    // Each speed is set through the shared settings, and resetToDefaults puts them back
    // afterwards, so the later benchmarks run at the default speed.
    const QString text = announcement(300);
    const QString path = dir + QStringLiteral("/rate.wav");
    QStringList rates;
    for (int speed : {0, 6, 10}) {
        AppSettings::instance().speed = speed;
        // A speed whose synthesis fails is left out of the printed line.
        if (TTS::TextToSpeech(SystemCodec::toSystem(text).constData(), "xiaoyan",
                              path.toUtf8().constData()) != 0)
            continue;
        // The size less the 44-byte header and a further 8000 bytes, at 32000 bytes a second. For
        // example, a file of 44 + 8000 + 960000 bytes is 0.5 min, which gives 600 characters a
        // minute for 300 characters.
        const double minutes = (QFileInfo(path).size() - 44 - 8000) / 32000.0 / 60.0;
        rates << QStringLiteral("speed %1: %2 characters a minute, %3 min for %4 characters")
                     .arg(speed)
                     .arg(text.size() / minutes, 0, 'f', 0)
                     .arg(AnnouncementLength::kMaxChars / (text.size() / minutes), 0, 'f', 1)
                     .arg(AnnouncementLength::kMaxChars);
        QFile::remove(path);
    }
    AppSettings::instance().resetToDefaults();
    printf("speech rate, local voice: %s\n", qPrintable(rates.join(QStringLiteral("; "))));
}

// A long text synthesised into the cache and levelled, as the worker makes
// it: time, length and the peak of resident memory above where it started.
void benchLongText(const QString &label, int chars, const QString &dir)
{
    const QByteArray text = SystemCodec::toSystem(announcement(chars));
    const QString path = dir + QStringLiteral("/long.wav");
    // Resetting the peak first makes VmHWM minus the current VmRSS the growth caused by this
    // synthesis alone.
    const bool reset = resetPeak();
    const qint64 before = statusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    const int ret = TTS::TextToSpeech(text.constData(), "xiaoyan", path.toUtf8().constData());
    const double synthMs = msSince(t);
    // Taken before levelling. The second reading covers both steps, because the peak only rises.
    const qint64 synthPeak = statusKb("VmHWM") - before;
    t.restart();
    // Levels the file in place to the loudness target for the current volume setting.
    SpeechLoudness::levelFile(path, SpeechLoudness::targetLufs(AppSettings::instance().volume));
    const double levelMs = msSince(t);
    const qint64 peak = statusKb("VmHWM") - before;
    const double minutes = (QFileInfo(path).size() - 44) / 32000.0 / 60.0;
    printf(
        "long text, %s (%d characters, %.1f min of speech, result %d): synthesis %.1f s, levelling %.1f s; "
        "peak resident memory above the start: %.1f MB while synthesising, %.1f MB with levelling%s "
        "(target <= 100 MB)\n",
        qPrintable(label), chars, minutes, ret, synthMs / 1000, levelMs / 1000, synthPeak / 1024.0,
        peak / 1024.0, reset ? "" : " (peak not reset: figures include earlier use)");
    QFile::remove(path);
}

// From a stop request to the end of a long synthesis: directly, and for the
// worker as the program closes.
void benchStop(const QString &dir)
{
    // Long enough that the synthesis is still running when the stop comes, 1.0 to 2.2 s in.
    const QByteArray text = SystemCodec::toSystem(announcement(20000));
    const QString path = dir + QStringLiteral("/stopped.wav");
    std::vector<double> latencies;
    for (int run = 0; run < 5; ++run) {
        std::atomic<bool> stop{false};
        QElapsedTimer sinceStop;
        std::unique_ptr<QThread> synth(QThread::create([&] {
            // The engine polls the callback, so the figure is the time from setting the flag to
            // the end of the thread.
            TTS::TextToSpeech(text.constData(), "xiaoyan", path.toUtf8().constData(),
                              [&] { return stop.load(); });
        }));
        synth->start();
        // 1000, 1300, 1600, 1900 and 2200 ms for runs 0 to 4, so the stops land at different
        // points of the synthesis.
        QThread::msleep(1000 + 300 * run); // somewhere into the synthesis
        sinceStop.start();
        stop = true;
        synth->wait();
        latencies.push_back(msSince(sinceStop));
    }
    printf("stop during the synthesis of a 20000-character text: median %.1f ms, max %.1f ms, 5 runs "
           "(target <= 1000 ms)\n",
           median(latencies), *std::max_element(latencies.begin(), latencies.end()));

    std::vector<double> closing;
    for (int run = 0; run < 3; ++run) {
        Speake worker;
        worker.start();
        // Each of the three workers gets the longest allowed announcement, is shut down 1.5 s
        // later, and is destroyed at the end of its loop pass.
        worker.SpeakAudio(run, 0, announcement(AnnouncementLength::kMaxChars), false);
        QThread::msleep(1500);
        QElapsedTimer t;
        t.start();
        worker.shutDown();
        closing.push_back(msSince(t));
    }
    printf(
        "worker shut down during the synthesis of a %d-character text: median %.1f ms, max %.1f ms, 3 runs "
        "(target <= 1000 ms)\n",
        AnnouncementLength::kMaxChars, median(closing), *std::max_element(closing.begin(), closing.end()));
}

// CPU time of every thread in the process, in seconds.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    // Program, data and cache paths all point into the temporary directory, which is removed when
    // root goes out of scope.
    AppPaths::setProgramDir(root.path());
    AppPaths::setDataDir(root.path());
    AppPaths::setCacheDir(root.path() + "/cache");
    QDir().mkpath(root.path() + "/cache");
    SetLogFilePath(root.path() + "/bench.log");
    QDir::setCurrent(root.path());

    // The engine starts before any benchmark. The synthesis benchmarks run before the long-lived
    // worker exists.
    if (TTS::Init() != 0) {
        printf("the speech engine did not start\n");
        return 1;
    }
    benchSynthesis(QStringLiteral("short sentence"), kShort, root.path());
    benchSynthesis(QStringLiteral("paragraph"), longText(), root.path());
    benchSpeechRate(root.path());
    benchLongText(QStringLiteral("the longest announcement allowed"), AnnouncementLength::kMaxChars,
                  root.path());
    benchLongText(QStringLiteral("an hour's text, beyond the limit, to the engine itself"), 20000,
                  root.path());
    benchStop(root.path());

    Speake worker;
    std::atomic<int> reports{0};
    // A direct connection makes the count rise on the thread that emits, so main can spin without
    // an event loop; the counter is atomic because main reads it.
    QObject::connect(
        &worker, &Speake::ActionFinished, &worker, [&](int) { ++reports; }, Qt::DirectConnection);
    worker.start();
    // A first item is queued and main waits for its report, so the worker's start-up does not fall
    // into the latency runs.
    worker.SpeakAudio(-1, 1, QStringLiteral("0"), true);
    while (reports == 0)
        QThread::msleep(1);

    benchLatency(worker, reports);

    const double cpu0 = processCpuSeconds();
    QElapsedTimer idle;
    idle.start();
    // The worker sits idle for ten seconds. For example, 0.02 s of CPU over 10 s is 0.2 %.
    QThread::sleep(10);
    const double cpu = processCpuSeconds() - cpu0;
    printf("idle worker, CPU over %.1f s: %.3f %% of one core (target <= 0.2 %%)\n", idle.elapsed() / 1000.0,
           100.0 * cpu / (idle.elapsed() / 1000.0));

    // Stops the worker and joins its thread before the application and the temporary directory go.
    worker.Stop();
    worker.wait();
    return 0;
}
