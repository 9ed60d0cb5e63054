// Long lists in the open window: the program's main window on an offscreen
// screen replaces its price, text and timer lists by files of 20,000 rows (a
// pushed list, a plan), as the head office or a plan does, one tab at a time
// with that tab on screen.
//
//   bench_lists [rows]      (default 20000)
//
// For each list: the time from the start of the load until the tab's view
// has painted the new rows, the time of the whole reload (load, then the
// list written as the mode's file), and the resident memory the list added,
// each with its target. The timetable is loaded twice: as a chain of tasks
// each after the last one, and with clock starts in reverse order, which the
// tab shows sorted by start time. Then the timetable is switched on and the
// times of 开启, of one scheduler step and of the status line are printed:
// each reads the whole table, so they grow with the rows, one pass each.
#include "app/Ostrevan.h"
#include "common/AppPaths.h"
#include "log/Log.h"
#include "modes/price/PriceFile.h"
#include "modes/text/TextListFile.h"
#include "modes/timer/TaskCells.h"
#include "modes/timer/TimerFile.h"
#include "modes/timer/TimerMode.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

namespace {
constexpr qint64 kLoadTargetMs = 500;
constexpr long kTextListTargetKiB = 40 * 1024;

// Memory freed by what came before goes back to the system first, so that
// the figure is what the list itself holds.
long residentKiB()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class PaintWatch : public QObject
{
public:
    explicit PaintWatch(std::function<void()> onPaint) : m_onPaint(std::move(onPaint)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_onPaint();
        return false;
    }

private:
    std::function<void()> m_onPaint;
};

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray priceList(int rows)
{
    QList<PriceRecord> records;
    records.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        if (i % 10 == 9)
            records << PriceRecord::textRow(QStringLiteral("延时%1秒").arg(i % 7 + 1));
        else
            records << PriceRecord::goods(QStringLiteral("第%1号商品").arg(i),
                                          QStringLiteral("%1.50").arg(i % 97), QStringLiteral("一斤"));
    }
    return PriceFile::serialize(records, true);
}

QByteArray textList(int rows)
{
    QStringList texts;
    texts.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        if (i % 10 == 9)
            texts << QStringLiteral("延时%1秒").arg(i % 7 + 1);
        else
            texts << QStringLiteral("第%1号商品特价促销，欢迎各位顾客朋友选购，数量有限，售完即止").arg(i);
    }
    return TextListFile::print(true, texts);
}

// `clockEvery` > 0: every so many rows a task at a clock time, the later in
// the day the higher in the table, the rest following it.
QByteArray timetable(int rows, int clockEvery = 0)
{
    QList<TaskCells> cells;
    cells.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        TimerTask task;
        task.isStartTime = clockEvery > 0 && i % clockEvery == 0;
        task.startTime = QTime(23, 59).addSecs(-(i / std::max(clockEvery, 1)) * 43);
        task.timeAfterLastTask = 5;
        task.isEndTime = false;
        task.execTimes = 1;
        task.title = QStringLiteral("任务%1").arg(i);
        task.content = QStringLiteral("第%1条定时通知").arg(i);
        cells << TaskCells::fromTask(task);
    }
    return TimerFile::print(cells);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(ostrevan);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;

    QTemporaryDir root;
    for (const char *sub : {"program", "data", "cache", "plans"})
        QDir(root.path()).mkpath(QString::fromLatin1(sub));
    AppPaths::setProgramDir(root.path() + "/program");
    AppPaths::setDataDir(root.path() + "/data");
    AppPaths::setCacheDir(root.path() + "/cache/");
    SetLogFilePath(root.path() + "/program/ostrevan.log");

    struct List
    {
        const char *name;
        int tab;
        QByteArray bytes;
    };
    const List lists[] = {
        {"price", 1, priceList(rows)},
        {"text", 0, textList(rows)},
        {"timer, each task after the last", 2, timetable(rows)},
        {"timer, clock starts in reverse order", 2, timetable(rows, 10)},
    };

    Ostrevan window;
    window.resize(1200, 800);
    window.show();
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();

    // Loads the list into its tab and prints the figures; false when it fails.
    const auto load = [&](const List &list, const char *name) {
        const QString plan = root.path() + "/plans/" + QString::number(&list - lists) + ".xml";
        if (!write(plan, list.bytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(plan));
            return false;
        }
        tabs->setCurrentIndex(list.tab);
        QWidget *page = tabs->widget(list.tab);
        auto *view = page->findChild<QAbstractItemView *>();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();

        const long rssBefore = residentKiB();
        QElapsedTimer timer;
        qint64 paintedMs = -1;
        PaintWatch watch([&] {
            if (paintedMs < 0 && view->model()->rowCount() == rows)
                paintedMs = timer.elapsed();
        });
        view->viewport()->installEventFilter(&watch);
        timer.start();
        window.SomeTabNeedReload(list.tab, plan);
        const qint64 reloadedMs = timer.elapsed();
        while (paintedMs < 0) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            if (timer.elapsed() > 120000) {
                std::fprintf(stderr, "the %s list was not painted within two minutes\n", name);
                return false;
            }
        }
        view->viewport()->removeEventFilter(&watch);
        if (view->model()->rowCount() != rows) {
            std::fprintf(stderr, "the %s view shows %d rows\n", name, view->model()->rowCount());
            return false;
        }
        const long rssAfter = residentKiB();
        const long added = rssAfter - rssBefore;
        std::printf("  %s\n", name);
        std::printf("    loaded and painted: %5lld ms  (target <= %lld ms)  %s\n",
                    static_cast<long long>(paintedMs), static_cast<long long>(kLoadTargetMs),
                    paintedMs <= kLoadTargetMs ? "ok" : "OVER");
        std::printf("    reload with save:   %5lld ms\n", static_cast<long long>(reloadedMs));
        if (list.tab == 0)
            std::printf("    resident memory added: %6ld KiB  (target <= %ld KiB)  %s\n", added,
                        kTextListTargetKiB, added <= kTextListTargetKiB ? "ok" : "OVER");
        else
            std::printf("    resident memory added: %6ld KiB\n", added);
        return true;
    };

    std::printf("lists of %d rows loaded into the open window\n", rows);
    for (const List &list : lists) {
        if (!load(list, list.name))
            return 1;
    }
    std::printf("resident memory of the window with the lists: %ld KiB\n", residentKiB());

    // The last timetable switched on: 开启 marks the tasks already too late,
    // then steps as the schedule timer makes them, once a second.
    auto *timer = window.findChild<TimerMode *>();
    if (!timer)
        return 1;
    QElapsedTimer clock;
    clock.start();
    timer->Play();
    const qint64 playMs = clock.elapsed();
    constexpr int kSteps = 10;
    clock.restart();
    for (int i = 0; i < kSteps; ++i)
        timer->TimerOut();
    const double stepMs = double(clock.elapsed()) / kSteps;
    clock.restart();
    const QString status = timer->statusText();
    const qint64 statusMs = clock.elapsed();
    std::printf("timetable of %d rows switched on\n", rows);
    std::printf("  开启: %lld ms   one step: %.1f ms   status line: %lld ms\n",
                static_cast<long long>(playMs), stepMs, static_cast<long long>(statusMs));
    std::printf("  status: %s\n", qUtf8Printable(status.left(60)));
    // A plan applied while the timetable is on marks its past as missed.
    const List &last = lists[std::size(lists) - 1];
    const bool reloaded = load(last, "the same timetable again, while switched on");
    timer->Pause();
    return reloaded ? 0 : 1;
}
