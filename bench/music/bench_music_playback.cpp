// CPU and memory of the whole program while background music plays and nothing
// else happens: the main window (offscreen) with its music playing three
// one-minute MP3 tracks in order, for 10 minutes unless told otherwise.
//
//   bench_music_playback [seconds]      (default 600)
//
// Prints the CPU time of the process as a share of one core, once for the idle
// window and once while music plays, and the resident memory over the run.
// Run it under scripts/with-sound.sh so that there is a sound server.
#include "app/Ostrevan.h"
#include "common/AppPaths.h"
#include "core/AppSettings.h"
#include "log/Log.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>

namespace {
std::atomic<int> g_tracksStarted{0};
std::atomic<int> g_errors{0};

void countMusicMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith(QLatin1String("play music:")))
        ++g_tracksStarted;
    else if (message.startsWith(QLatin1String("Error:"))) {
        ++g_errors;
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Lets the event loop run for `ms` and returns the CPU share of one core meanwhile.
double cpuShareOver(int ms)
{
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (cpuSeconds() - cpu0) / (wall.elapsed() / 1000.0);
}

bool makeTrack(const QString &path, int seconds, int frequency)
{
    // Noise under a tone: a harder job for the MP3 decoder than a pure tone.
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
               QStringLiteral("2"), QStringLiteral("-C"), QStringLiteral("192"), path,
               QStringLiteral("synth"), QString::number(seconds), QStringLiteral("pinknoise"),
               QStringLiteral("sine"), QString::number(frequency), QStringLiteral("vol"),
               QStringLiteral("0.3")});
    return sox.waitForFinished(120000) && sox.exitCode() == 0;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(ostrevan);
    const int seconds = argc > 1 ? std::max(30, atoi(argv[1])) : 600;

    QTemporaryDir root;
    for (const char *sub : {"program", "data", "cache"})
        QDir(root.path()).mkpath(QString::fromLatin1(sub));
    AppPaths::setProgramDir(root.path() + "/program");
    AppPaths::setDataDir(root.path() + "/data");
    AppPaths::setCacheDir(root.path() + "/cache/");
    SetLogFilePath(root.path() + "/program/ostrevan.log");

    QStringList tracks;
    for (int i = 0; i < 3; ++i) {
        const QString path = root.filePath(QStringLiteral("track%1.mp3").arg(i));
        if (!makeTrack(path, 60, 330 + 110 * i)) {
            std::fprintf(stderr, "cannot make the music files with sox\n");
            return 1;
        }
        tracks << path;
    }

    qInstallMessageHandler(countMusicMessages);
    Ostrevan window;
    window.show();
    const double idle = cpuShareOver(5000);

    // As the music dialog would leave the settings, then as a mode starts the music.
    AppSettings &settings = AppSettings::instance();
    settings.musicList = tracks;
    settings.musicPlayType = 0;
    settings.musicVol = 50;
    QMetaObject::invokeMethod(&window, "PlayMusic");
    cpuShareOver(5000); // warm-up: the output stream and the decoder settle

    const long rssStart = residentKiB();
    long rssMax = rssStart;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    std::printf("music playing; measuring for %d s\n", seconds);
    for (int elapsed = 0; elapsed < seconds;) {
        const int step = std::min(30, seconds - elapsed);
        cpuShareOver(step * 1000);
        elapsed += step;
        const long rss = residentKiB();
        rssMax = std::max(rssMax, rss);
        std::printf("  %4d s: RSS %ld KiB, tracks started %d\n", elapsed, rss, g_tracksStarted.load());
        std::fflush(stdout);
    }
    const double playing = 100.0 * (cpuSeconds() - cpu0) / (wall.elapsed() / 1000.0);
    const long rssEnd = residentKiB();

    std::printf("CPU, idle window:         %.2f %% of one core (5 s)\n", idle);
    std::printf("CPU, music playing:       %.2f %% of one core (%d s; target <= 3 %%)\n", playing, seconds);
    std::printf("RSS after warm-up:        %ld KiB\n", rssStart);
    std::printf("RSS at the end:           %ld KiB (max %ld KiB)\n", rssEnd, rssMax);
    std::printf("RSS growth:               %+ld KiB over %d s (target: none)\n", rssEnd - rssStart, seconds);
    std::printf("tracks started:           %d, open or output errors: %d\n", g_tracksStarted.load(),
                g_errors.load());
    return g_errors.load() == 0 ? 0 : 1;
}
