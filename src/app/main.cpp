#include "app/Ostrevan.h"
#include "app/SingleInstance.h"
#include "app/StationChain.h"
#include "app/StationRemote.h"
#include "app/SteadyPaletteStyle.h"
#include "app/TerminationWatcher.h"
#include "app/WindowLayout.h"
#include "common/AppPaths.h"
#include "common/Version.h"
#include "log/Log.h"
#include "speech/engine/EspeakCharacterReading.h"
#include "speech/reading/MandarinReader.h"
#include "station/Station.h"
#include "widgets/ConfigNotice.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// `ostrevan --reading ["text"]`: prints how the local voices read a text, or
// each line of standard input, as toned pinyin. Needs no display.
static int printReadings(int argc, char *argv[], int at)
{
    QCoreApplication app(argc, argv);
    MandarinReader::setSharedCharacterFallback(EspeakCharacterReading::pinyin);
    MandarinReader &reader = MandarinReader::shared();
    const auto print = [&](const QByteArray &utf8) {
        // Bytes that are not UTF-8 become U+FFFD, which reads as nothing.
        const QByteArray line = reader.pinyinLine(QString::fromUtf8(utf8)).toUtf8();
        fwrite(line.constData(), 1, size_t(line.size()), stdout);
        fputc('\n', stdout);
        fflush(stdout);
    };
    if (at + 1 < argc) {
        print(QByteArray(argv[at + 1]));
        return 0;
    }
    QByteArray line;
    int c;
    while ((c = fgetc(stdin)) != EOF) {
        if (c == '\n') {
            if (line.endsWith('\r'))
                line.chop(1);
            print(line);
            line.clear();
        } else {
            line.append(char(c));
        }
    }
    if (!line.isEmpty())
        print(line);
    return 0;
}

// `ostrevan --headless`: the station alone, for a shop PC or a small box
// without a screen. The timetable runs as it was left (or as --start-timer
// asks), `--play text` and `--play price` start a list; SIGTERM, SIGINT and
// SIGHUP save the lists and end the program.
static int runHeadless(int argc, char *argv[], bool startTimer, const QList<Mode> &play)
{
    QCoreApplication app(argc, argv);
    SingleInstance instance;
    QStringList request{QStringLiteral("headless")};
    if (startTimer)
        request << QStringLiteral("start-timer");
    if (!instance.claim(request)) {
        fprintf(stderr, "ostrevan: another ostrevan runs for this user\n");
        return 1;
    }
    MandarinReader::setSharedCharacterFallback(EspeakCharacterReading::pinyin);
    WLOG(LogInfo, "%s", "running headless: no window, no display needed");
    Station station;
    StationChain::start(station);
    StationRemote::serve(station);
    TerminationWatcher watcher;
    QObject::connect(&watcher, &TerminationWatcher::terminationRequested, &app, [](int number) {
        WLOG(LogInfo, "signal %d received, quitting", number);
        QCoreApplication::quit();
    });
    QObject::connect(&instance, &SingleInstance::requested, &station, [&station](const QStringList &words) {
        WLOG(LogInfo, "request from a second start: %s", qUtf8Printable(words.join(' ')));
        if (words.contains(QStringLiteral("start-timer")))
            station.play(Mode::Timer);
    });
    if (startTimer)
        station.play(Mode::Timer);
    for (Mode mode : play)
        station.play(mode);
    const int result = app.exec();
    WLOG(LogInfo, "%s", "stopping: the lists are saved");
    return result;
}

static void initResources()
{
    Q_INIT_RESOURCE(ostrevan);
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// Without any display Qt aborts with a long message about platform plugins;
// a shop PC that boots without a screen gets a hint that says what to do.
static bool displayMissing(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "-platform"))
            return false;
    }
    const auto unset = [](const char *name) {
        const char *value = getenv(name);
        return !value || !*value;
    };
    return unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY");
}
#endif

int main(int argc, char *argv[])
{
    bool startTimer = false;
    bool headless = false;
    QList<Mode> play;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--start-timer")) {
            startTimer = true;
            continue;
        }
        if (!strcmp(argv[i], "--headless")) {
            headless = true;
            continue;
        }
        if (!strcmp(argv[i], "--play")) {
            const char *what = i + 1 < argc ? argv[++i] : "";
            if (!strcmp(what, "text")) {
                play << Mode::Text;
            } else if (!strcmp(what, "price")) {
                play << Mode::Price;
            } else {
                fprintf(stderr, "ostrevan: --play takes text or price\n");
                return 2;
            }
            continue;
        }
        if (!strcmp(argv[i], "--version")) {
            printf("ostrevan " OSTREVAN_VERSION "\n");
            return 0;
        }
        if (!strcmp(argv[i], "--reading"))
            return printReadings(argc, argv, i);
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            printf(
                "Usage: ostrevan [--start-timer] [--headless [--play text|price]...] [--version] [--help]\n"
                "                [--reading [TEXT]]\n"
                "Automatic voice announcements for shops: texts, prices and a daily timetable,\n"
                "spoken over background music.\n"
                "\n"
                "  --start-timer   switch the timetable on at start (as the autostart entry does)\n"
                "  --headless      run without a window: timetable, lists, music, chain link,\n"
                "                  history and log as usual; SIGTERM saves the lists and ends it\n"
                "  --play LIST     with --headless, start the text or the price list at start\n"
                "  --reading TEXT  print how the local voices read TEXT, as toned pinyin\n"
                "  --reading       the same for each line of standard input\n"
                "\n"
                "One program runs per user: a second start brings its window to the front.\n"
                "\n"
                "Files:\n"
                "  lists, plans, backups  $XDG_DATA_HOME/Quorvane (~/.local/share/Quorvane)\n"
                "  settings.xml, log      next to the program when its folder is writable,\n"
                "                         otherwise the folder above\n"
                "  speech cache           $TMPDIR/Quorvane (/tmp/Quorvane)\n");
            return 0;
        }
    }
    if (headless)
        return runHeadless(argc, argv, startTimer, play);
    if (!play.isEmpty()) {
        fprintf(stderr, "ostrevan: --play goes with --headless; the window has its own buttons\n");
        return 2;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (displayMissing(argc, argv)) {
        fprintf(stderr, "ostrevan: no display found (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                        "To run it on a virtual screen: xvfb-run -s '-screen 0 1920x1080x24' ostrevan\n");
        return 1;
    }
#endif

    QApplication app(argc, argv);
    // A second start hands its request to the running program and ends.
    SingleInstance instance;
    QStringList request{QStringLiteral("show")};
    if (startTimer)
        request << QStringLiteral("start-timer");
    if (!instance.claim(request))
        return 0;
    QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));
    initResources();
    // The mode buttons are coloured by style sheets; without this, each of
    // their paints leaves memory behind in Qt's pixmap cache (see the class).
    SteadyPaletteStyle::installOnApplication();
    // Every window, message boxes included, carries the program's icon, and the
    // desktop shows the entry's name and icon for it.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/image/ostrevan.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("ostrevan"));
    // The interface is Chinese whatever the system language, so Qt's own texts
    // (file dialogs, standard buttons) are too, where the translation is installed.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);

    // The shop runs in the station; the window shows it.
    Station station;
    const QString chainProblem = StationChain::start(station);
    auto *window = new Ostrevan(&station, StationRemote::serve(station));
    if (!chainProblem.isEmpty())
        ConfigNotice::show(QStringLiteral("network.ini"), chainProblem);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        window->setGeometry(WindowLayout::placement(QRect(QPoint(0, 0), available.size()), window->width()));
    }
    TerminationWatcher watcher;
    QObject::connect(&watcher, &TerminationWatcher::terminationRequested, &app, [](int number) {
        WLOG(LogInfo, "signal %d received, quitting", number);
        QCoreApplication::quit();
    });
    QObject::connect(&instance, &SingleInstance::requested, window, [window](const QStringList &words) {
        WLOG(LogInfo, "request from a second start: %s", qUtf8Printable(words.join(' ')));
        if (words.contains(QStringLiteral("start-timer")))
            window->startTimetable();
        window->showAndRaise();
    });
    if (startTimer)
        window->startTimetable();
    window->show();
    const int result = app.exec();
    delete window;
    return result;
}
