// A working day in little: the whole program as a shop runs it, for an hour
// after a 10-minute warm-up unless told otherwise. The main window is built as
// main() builds it, on a prepared data folder:
//   - the price list (12 rows) loops, started with the price tab's play button;
//   - background music (three generated tracks of 100 s, in order) goes with
//     the announcements and is lowered under the speech;
//   - the timetable is switched on, with a text task every five minutes;
//   - a new sentence is typed into the text tab's entry line every minute and
//     sent with Enter, as the operator does.
// Every 30 s it samples the process: resident memory, threads, open files, CPU
// time, the size of the log and the number of files in the speech cache.
//
//   bench_soak [minutes [warm-up minutes]]     (default 70 and 10)
//   OSTREVAN_SOAK_MINUTES, OSTREVAN_SOAK_WARMUP_MINUTES do the same.
//
// Prints the samples, then the figures after the warm-up: RSS growth (target
// within 10 MB) and its rate per hour, CPU as a share of one core while music
// and speech play (target <= 3 %), threads, open files and log growth.
// Run it under scripts/with-sound.sh so that there is a sound server. The
// window is offscreen unless QT_QPA_PLATFORM says otherwise (e.g. xcb under
// xvfb-run, to include the X11 platform).
#include "app/Ostrevan.h"
#include "app/SteadyPaletteStyle.h"
#include "common/AppPaths.h"
#include "core/AppSettings.h"
#include "core/SettingsFile.h"
#include "log/Log.h"
#include "modes/price/PriceFile.h"
#include "modes/price/PriceMode.h"
#include "modes/text/SimplePlay.h"
#include "modes/text/TextListFile.h"
#include "modes/timer/TaskCells.h"
#include "modes/timer/TimerFile.h"
#include "modes/timer/TimerMode.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

namespace {
constexpr int kSampleSeconds = 30;
constexpr int kTypeSeconds = 60;
constexpr int kTaskEveryMinutes = 5;
constexpr double kRssTargetKiB = 10.0 * 1000 * 1000 / 1024; // 10 MB
constexpr double kCpuTarget = 3.0;

std::atomic<int> g_tracksStarted{0};
std::atomic<int> g_musicErrors{0};

// The program's qDebug chatter would drown the figures; music starts and
// errors are counted, warnings and worse still shown.
void countMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith(QLatin1String("play music:")))
        ++g_tracksStarted;
    else if (message.startsWith(QLatin1String("Error:")))
        ++g_musicErrors;
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A "Name:   value kB" line of /proc/self/status.
long statusField(const char *name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ':';
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

int openFiles()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// The streams the sound server holds for the process, or -1 without pactl.
int soundStreams()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return -1;
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return -1;
    return int(pactl.readAllStandardOutput().count('\n'));
}

bool makeTrack(const QString &path, int seconds, int frequency)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
               QStringLiteral("2"), QStringLiteral("-C"), QStringLiteral("192"), path,
               QStringLiteral("synth"), QString::number(seconds), QStringLiteral("pinknoise"),
               QStringLiteral("sine"), QString::number(frequency), QStringLiteral("vol"),
               QStringLiteral("0.3")});
    return sox.waitForFinished(120000) && sox.exitCode() == 0;
}

int minutesFrom(int argc, char **argv, int index, const char *variable, int fallback)
{
    if (argc > index)
        return atoi(argv[index]);
    const QByteArray value = qgetenv(variable);
    return value.isEmpty() ? fallback : value.toInt();
}

struct Sample
{
    int seconds = 0;
    long rssKiB = 0;
    // RSS in its parts: the program's own memory, pages of mapped files
    // (libraries, fonts: clean, the system may drop them) and shared memory
    // (the sound server's buffers).
    long anonKiB = 0;
    long fileKiB = 0;
    long shmemKiB = 0;
    long threads = 0;
    int files = 0;
    double cpu = 0; // seconds of CPU time since the start
    qint64 logBytes = 0;
    int cacheFiles = 0;
    int streams = -1;
};

// Least-squares slope of RSS over time, in KiB per hour.
double rssSlopePerHour(const QList<Sample> &samples)
{
    if (samples.size() < 2)
        return 0;
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample &s : samples) {
        const double x = s.seconds / 3600.0;
        const double y = double(s.rssKiB);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double d = n * sxx - sx * sx;
    return d > 0 ? (n * sxy - sx * sy) / d : 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(ostrevan);
    SteadyPaletteStyle::installOnApplication(); // as main() does

    const int minutes = std::max(2, minutesFrom(argc, argv, 1, "OSTREVAN_SOAK_MINUTES", 70));
    const int warmUp =
        std::clamp(minutesFrom(argc, argv, 2, "OSTREVAN_SOAK_WARMUP_MINUTES", 10), 0, minutes - 1);

    QTemporaryDir root;
    for (const char *sub : {"program", "data", "cache"})
        QDir(root.path()).mkpath(QString::fromLatin1(sub));
    const QString programDir = root.path() + "/program";
    const QString dataDir = root.path() + "/data";
    const QString cacheDir = root.path() + "/cache/";
    const QString logPath = programDir + "/ostrevan.log";
    AppPaths::setProgramDir(programDir);
    AppPaths::setDataDir(dataDir);
    AppPaths::setCacheDir(cacheDir);
    SetLogFilePath(logPath);

    // The data folder a shop would have.
    QStringList tracks;
    for (int i = 0; i < 3; ++i) {
        const QString path = root.filePath(QStringLiteral("track%1.mp3").arg(i));
        if (!makeTrack(path, 100, 330 + 110 * i)) {
            std::fprintf(stderr, "cannot make the music files with sox\n");
            return 1;
        }
        tracks << path;
    }
    AppSettings &settings = AppSettings::instance();
    settings.resetToDefaults();
    settings.musicList = tracks;
    settings.musicPlayType = 0;
    settings.musicStartType = 0;
    settings.smallWhenPlaying = 1;
    settings.musicVol = 50;
    if (!SettingsFile::save(programDir + "/settings.xml", settings)) {
        std::fprintf(stderr, "cannot write settings.xml\n");
        return 1;
    }
    QList<PriceRecord> prices = {PriceRecord::textRow(QStringLiteral("欢迎光临本店，今日特价商品如下"))};
    const char *const goods[] = {"西瓜", "苹果", "香蕉", "鸡蛋", "大米", "猪肉",
                                 "白菜", "土豆", "牛奶", "面粉", "草鱼"};
    for (int i = 0; i < 11; ++i)
        prices << PriceRecord::goods(QString::fromUtf8(goods[i]), QString::number(1.18 + 0.71 * i, 'f', 2),
                                     QStringLiteral("斤"));
    QList<TaskCells> tasks;
    const QTime now = QTime::currentTime();
    for (int at = 2; at < minutes; at += kTaskEveryMinutes) {
        TimerTask task;
        task.isStartTime = true;
        task.startTime = now.addSecs(at * 60);
        task.execTimes = 1;
        task.title = QStringLiteral("提醒%1").arg(at);
        task.content = QStringLiteral("顾客朋友们请注意，现在是%1点%2分，请保管好您的随身物品")
                           .arg(task.startTime.hour())
                           .arg(task.startTime.minute());
        tasks << TaskCells::fromTask(task);
    }
    QFile priceFile(dataDir + "/price.xml");
    QFile textFile(dataDir + "/SimpleMode.xml");
    if (!priceFile.open(QIODevice::WriteOnly) || priceFile.write(PriceFile::serialize(prices, true)) < 0 ||
        !textFile.open(QIODevice::WriteOnly) ||
        textFile.write(TextListFile::print(false, TextListFile::defaultRows())) < 0 ||
        !TimerFile::save(dataDir + "/timer.xml", tasks)) {
        std::fprintf(stderr, "cannot write the lists\n");
        return 1;
    }
    priceFile.close();
    textFile.close();

    qInstallMessageHandler(countMessages);
    Ostrevan window;
    window.resize(1024, 768);
    window.show();

    auto *text = window.findChild<SimplePlay *>();
    auto *price = window.findChild<PriceMode *>();
    auto *timer = window.findChild<TimerMode *>();
    QLineEdit *entry = text ? text->findChild<QLineEdit *>(QStringLiteral("lineEdit_PlayContent")) : nullptr;
    QPushButton *pricePlay =
        price ? price->findChild<QPushButton *>(QStringLiteral("pushButton_play")) : nullptr;
    QPushButton *timerPlay =
        timer ? timer->findChild<QPushButton *>(QStringLiteral("pushButton_play")) : nullptr;
    if (!entry || !pricePlay || !timerPlay) {
        std::fprintf(stderr, "the window lacks the entry line or a play button\n");
        return 1;
    }
    int queued[3] = {0, 0, 0}; // text, price, timer items handed to the speech worker
    QObject::connect(text, &SimplePlay::OutAudio, [&] { ++queued[0]; });
    QObject::connect(price, &PriceMode::OutAudio, [&] { ++queued[1]; });
    QObject::connect(timer, &TimerMode::OutAudio, [&] { ++queued[2]; });

    QTest::mouseClick(pricePlay, Qt::LeftButton);
    QTest::mouseClick(timerPlay, Qt::LeftButton);

    int typed = 0;
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, [&] {
        ++typed;
        // Chinese arrives through the input method, a phrase at a time.
        const QString sentence = QStringLiteral("第%1位顾客请到服务台领取您遗失的物品，谢谢").arg(typed);
        for (qsizetype at = 0; at < sentence.size(); at += 4) {
            QInputMethodEvent phrase;
            phrase.setCommitString(sentence.mid(at, 4));
            QApplication::sendEvent(entry, &phrase);
        }
        QTest::keyClick(entry, Qt::Key_Return);
    });
    typing.start(kTypeSeconds * 1000);

    std::printf("soak: %d minutes, the first %d warm-up; a sample every %d s\n", minutes, warmUp,
                kSampleSeconds);
    std::printf("%7s %8s %8s %8s %6s %7s %5s %6s %7s %5s %7s %5s %s\n", "time", "RSS KiB", "anon", "file",
                "shmem", "threads", "files", "CPU%", "log KiB", "cache", "streams", "typed",
                "items text/price/timer, tracks");
    std::fflush(stdout);

    QList<Sample> samples;
    QElapsedTimer wall;
    wall.start();
    const double cpuAtStart = cpuSeconds();
    auto takeSample = [&] {
        Sample s;
        s.seconds = int(wall.elapsed() / 1000);
        s.rssKiB = statusField("VmRSS");
        s.anonKiB = statusField("RssAnon");
        s.fileKiB = statusField("RssFile");
        s.shmemKiB = statusField("RssShmem");
        s.threads = statusField("Threads");
        s.files = openFiles();
        s.cpu = cpuSeconds() - cpuAtStart;
        s.logBytes = QFileInfo(logPath).size() + QFileInfo(logPath + "2").size();
        s.cacheFiles = int(QDir(cacheDir).entryList(QDir::Files).size());
        s.streams = soundStreams();
        const double cpuShare = samples.isEmpty() ? 0
                                                  : 100.0 * (s.cpu - samples.last().cpu) /
                                                        std::max(1, s.seconds - samples.last().seconds);
        samples << s;
        std::printf("%4d:%02d %8ld %8ld %8ld %6ld %7ld %5d %6.2f %7lld %5d %7d %5d %d/%d/%d, %d\n",
                    s.seconds / 60, s.seconds % 60, s.rssKiB, s.anonKiB, s.fileKiB, s.shmemKiB, s.threads,
                    s.files, cpuShare, static_cast<long long>(s.logBytes / 1024), s.cacheFiles, s.streams,
                    typed, queued[0], queued[1], queued[2], g_tracksStarted.load());
        std::fflush(stdout);
    };
    takeSample();
    QTimer sampling;
    QObject::connect(&sampling, &QTimer::timeout, takeSample);
    sampling.start(kSampleSeconds * 1000);
    QTimer::singleShot(minutes * 60 * 1000 + 500, &app, &QCoreApplication::quit);
    app.exec();
    sampling.stop();
    typing.stop();

    QList<Sample> after;
    for (const Sample &s : samples) {
        if (s.seconds >= warmUp * 60)
            after << s;
    }
    if (after.size() < 2) {
        std::fprintf(stderr, "too few samples after the warm-up\n");
        return 1;
    }
    const Sample &first = after.first();
    const Sample &last = after.last();
    long rssMax = 0;
    for (const Sample &s : after)
        rssMax = std::max(rssMax, s.rssKiB);
    const double hours = (last.seconds - first.seconds) / 3600.0;
    const long growth = last.rssKiB - first.rssKiB;
    const double cpu = 100.0 * (last.cpu - first.cpu) / std::max(1, last.seconds - first.seconds);
    const bool rssOk = growth <= kRssTargetKiB && rssMax - first.rssKiB <= kRssTargetKiB;
    const bool cpuOk = cpu <= kCpuTarget;

    std::printf("\nafter the %d-minute warm-up, over %.1f minutes:\n", warmUp, hours * 60);
    std::printf("  RSS:          %ld -> %ld KiB, growth %+ld KiB, max %+ld KiB (target within 10 MB: %s)\n",
                first.rssKiB, last.rssKiB, growth, rssMax - first.rssKiB, rssOk ? "met" : "MISSED");
    std::printf("  RSS trend:    %+.0f KiB per hour (least squares over %lld samples)\n",
                rssSlopePerHour(after), static_cast<long long>(after.size()));
    std::printf("  RSS parts:    anon %+ld, file %+ld, shmem %+ld KiB\n", last.anonKiB - first.anonKiB,
                last.fileKiB - first.fileKiB, last.shmemKiB - first.shmemKiB);
    std::printf("  RSS in the warm-up: %ld -> %ld KiB (anon %ld -> %ld KiB)\n", samples.first().rssKiB,
                first.rssKiB, samples.first().anonKiB, first.anonKiB);
    std::printf("  CPU:          %.2f %% of one core with music and speech playing (target <= 3 %%: %s)\n",
                cpu, cpuOk ? "met" : "MISSED");
    std::printf("  threads:      %ld -> %ld\n", first.threads, last.threads);
    std::printf("  open files:   %d -> %d\n", first.files, last.files);
    std::printf("  log:          %lld -> %lld KiB (%.0f KiB per hour)\n",
                static_cast<long long>(first.logBytes / 1024), static_cast<long long>(last.logBytes / 1024),
                hours > 0 ? (last.logBytes - first.logBytes) / 1024.0 / hours : 0.0);
    std::printf("  speech cache: %d -> %d files\n", first.cacheFiles, last.cacheFiles);
    std::printf("  sound streams: %d -> %d\n", first.streams, last.streams);
    std::printf("  items queued: text %d, price %d, timer %d; sentences typed %d\n", queued[0], queued[1],
                queued[2], typed);
    std::printf("  music:        %d tracks started, %d errors\n", g_tracksStarted.load(),
                g_musicErrors.load());
    return rssOk && cpuOk ? 0 : 1;
}
