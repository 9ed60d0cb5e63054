// Memory and time of a long text list: the text tab loads a SimpleMode.xml of
// 20,000 rows (a shop that pasted a catalogue into it) and is shown on an
// offscreen window of a shop screen's size.
//
//   bench_text_list [rows]      (default 20000)
//
// Prints the resident memory the tab adds and the time from the start of the
// load until the list has been painted, then the time to make the last row
// current and paint again (the loop's step at the end of the list).
#include "common/AppPaths.h"
#include "log/Log.h"
#include "modes/text/SimplePlay.h"
#include "modes/text/TextListFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

namespace {
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Rows of the length shop texts have, all different, with a pause every tenth.
QStringList makeRows(int count)
{
    QStringList rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (i % 10 == 9)
            rows << QStringLiteral("延时%1秒").arg(i % 7 + 1);
        else
            rows << QStringLiteral("第%1号商品特价促销，欢迎各位顾客朋友选购，数量有限，售完即止").arg(i);
    }
    return rows;
}
// Calls back at each paint of the object it watches.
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
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(ostrevan);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;

    QTemporaryDir root;
    for (const char *sub : {"program", "data", "cache"})
        QDir(root.path()).mkpath(QString::fromLatin1(sub));
    AppPaths::setProgramDir(root.path() + "/program");
    AppPaths::setDataDir(root.path() + "/data");
    AppPaths::setCacheDir(root.path() + "/cache/");
    SetLogFilePath(root.path() + "/program/ostrevan.log");

    // Qt's own first-use costs (fonts, style, icons) are not the list's: warm
    // them up with a tab of three rows first.
    {
        QFile small(root.path() + "/data/small.xml");
        small.open(QIODevice::WriteOnly);
        small.write(TextListFile::print(false, makeRows(3)));
        small.close();
        SimplePlay warm(0x01000000);
        warm.LoadFile(small.fileName());
        warm.resize(1200, 800);
        warm.show();
        QApplication::processEvents();
        QApplication::processEvents();
    }
    QApplication::processEvents();

    // Written after the warm-up, whose tab saved its own rows on the way out.
    QFile file(root.path() + "/data/SimpleMode.xml");
    if (!file.open(QIODevice::WriteOnly) || file.write(TextListFile::print(true, makeRows(rows))) < 0) {
        std::fprintf(stderr, "cannot write the list\n");
        return 1;
    }
    file.close();

    const long rssBefore = residentKiB();
    QElapsedTimer timer;
    timer.start();
    SimplePlay tab(0x01000000);
    const qint64 loadedMs = timer.elapsed();
    auto *list = tab.findChild<QListView *>(QStringLiteral("listWidget_Record"));
    if (!list || list->model()->rowCount() != rows) {
        std::fprintf(stderr, "the list holds %d rows instead of %d\n", list ? list->model()->rowCount() : -1,
                     rows);
        return 1;
    }
    qint64 paintedMs = -1;
    PaintWatch watch([&] {
        if (paintedMs < 0)
            paintedMs = timer.elapsed();
    });
    list->viewport()->installEventFilter(&watch);
    tab.resize(1200, 800);
    tab.show();
    // The list may lay its rows out in batches between events; it is laid out
    // once the last row has a place.
    const QModelIndex last = list->model()->index(rows - 1, 0);
    while (paintedMs < 0 || list->visualRect(last).isEmpty()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (timer.elapsed() > 120000) {
            std::fprintf(stderr, "the list was not laid out within two minutes\n");
            return 1;
        }
    }
    const qint64 laidOutMs = timer.elapsed();
    const long rssShown = residentKiB();
    timer.restart();
    list->selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect);
    list->scrollTo(last);
    tab.repaint();
    QApplication::processEvents();
    const qint64 lastRowMs = timer.elapsed();

    std::printf("text list of %d rows\n", rows);
    std::printf("  load:               %lld ms\n", static_cast<long long>(loadedMs));
    std::printf("  first paint:        %lld ms\n", static_cast<long long>(paintedMs));
    std::printf("  all rows laid out:  %lld ms\n", static_cast<long long>(laidOutMs));
    std::printf("  go to the last row: %lld ms\n", static_cast<long long>(lastRowMs));
    std::printf("  RSS added:          %ld KiB (%.0f bytes a row)\n", rssShown - rssBefore,
                1024.0 * double(rssShown - rssBefore) / rows);
    return 0;
}
