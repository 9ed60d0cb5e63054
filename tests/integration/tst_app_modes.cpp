// The three announcement modes in the real main window, sharing the one
// speech worker: their items interleave in its queue, each finish report goes
// back to the mode that asked for it, timer mode drives price mode, and text
// mode exports what the worker left in its cache. The worker's waits run on a
// fake clock.
#include "AppDriver.h"

#include "../text/ExportFixtures.h"

#include "app/Ostrevan.h"
#include "core/AppSettings.h"
#include "modes/price/PriceMode.h"
#include "modes/text/SimplePlay.h"
#include "modes/text/TextListFile.h"
#include "modes/timer/TimerMode.h"
#include "speech/PlayWav.h"
#include "speech/SpeechCache.h"
#include "support/FakeClock.h"
#include "support/ModalAnswerer.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"
#include "support/WindowsText.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace AppDriver;

namespace {
// One item a mode handed to the worker, or one finish report routed back.
struct Event
{
    QString mode;
    int index;
    int type = -1;
    QString content;
    bool report = false;
};

bool timerRowChecked(Ostrevan &w, int row)
{
    auto *table = timerTab(w)->findChild<QTableView *>("tableWidget");
    return ViewCells::ticked(table, row);
}

int baseOf(const QString &mode)
{
    return mode == "text" ? 0 : mode == "price" ? 0x01000000 : 0x02000000;
}
} // namespace

class AppModesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(ostrevan); }
    void init() { AppSettings::instance().resetToDefaults(); }
    void cleanup() { takeNotices(); }

    void itemsOfThreeModesShareTheQueue();
    void pauseInOneTabLeavesAnotherTabsNextRowWhole();
    void textListFromWindowsIsSpoken();
    void priceTaskDrivesPriceMode();
    void exportTakesTheWorkersRecordings_data();
    void exportTakesTheWorkersRecordings();

private:
    // Records what every mode queues and every report the window routes.
    void record(Ostrevan &w);
    QList<Event> m_queued;
    QList<Event> m_reports;
};

void AppModesTest::record(Ostrevan &w)
{
    m_queued.clear();
    m_reports.clear();
    auto queued = [this](const QString &mode) {
        return [this, mode](int index, int type, const QString &content, bool report) {
            m_queued.append({mode, index, type, content, report});
        };
    };
    connect(textTab(w), &SimplePlay::OutAudio, this, queued("text"));
    connect(priceTab(w), &PriceMode::OutAudio, this, queued("price"));
    connect(timerTab(w), &TimerMode::OutAudio, this, queued("timer"));
    connect(&w, &Ostrevan::SimplePlayActionFinished, this, [this](int index) {
        m_reports.append(Event{"text", index, -1, QString(), false});
    });
    connect(&w, &Ostrevan::PriceModeActionFinished, this, [this](int index) {
        m_reports.append(Event{"price", index, -1, QString(), false});
    });
    connect(&w, &Ostrevan::TimerModeActionFinished, this, [this](int index) {
        m_reports.append(Event{"timer", index, -1, QString(), false});
    });
}

void AppModesTest::itemsOfThreeModesShareTheQueue()
{
    TestLocations where;
    FakeClock clock(QTime(8, 0));
    writeFile(where.dataDir() + "/timer.xml",
              "<TimerRecords>\n"
              "    <record title=\"打烊通知\" start=\"08:00\" end=\"2s\">请注意，本店即将打烊</record>\n"
              "</TimerRecords>\n");
    Ostrevan w;
    record(w);

    click(priceTab(w), "pushButton_play");
    QVERIFY(speak(w, QStringLiteral("请顾客朋友们保管好随身物品")));
    click(timerTab(w), "pushButton_play");
    QVERIFY(waitFor([&] {
        QMetaObject::invokeMethod(timerTab(w), "TimerOut");
        return !timerRowChecked(w, 0);
    }));
    // A few more price rows after the timer task has ended.
    const qsizetype reportsSoFar = m_reports.size();
    QVERIFY(waitFor([&] { return m_reports.size() >= reportsSoFar + 3; }));
    click(priceTab(w), "pushButton_pause");
    auto reportsAsked = [this] {
        QList<Event> asked;
        for (const Event &e : std::as_const(m_queued)) {
            if (e.report)
                asked << e;
        }
        return asked;
    };
    // The row cut by the pause still reports; nothing follows it.
    QVERIFY(waitFor([&] { return m_reports.size() == reportsAsked().size(); }));
    QTest::qWait(100);

    // Each report reached the mode whose item it was, in the order the items
    // were queued, whichever mode queued them.
    const QList<Event> reported = reportsAsked();
    QCOMPARE(m_reports.size(), reported.size());
    QStringList order;
    for (int i = 0; i < m_reports.size(); ++i) {
        QCOMPARE(m_reports[i].mode, reported[i].mode);
        QCOMPARE(m_reports[i].index, reported[i].index);
        QVERIFY(m_reports[i].index - baseOf(m_reports[i].mode) >= 0);
        QVERIFY(m_reports[i].index - baseOf(m_reports[i].mode) < 0x01000000);
        if (order.isEmpty() || order.last() != m_reports[i].mode)
            order << m_reports[i].mode;
    }
    qInfo("reports: %d, modes in turn: %s", int(m_reports.size()), qPrintable(order.join(' ')));
    QVERIFY2(order.count("price") >= 3 && order.contains("text") && order.contains("timer"),
             qPrintable(order.join(' ')));

    // Every spoken item went through the cache under its MD5 name.
    for (const Event &e : std::as_const(m_queued)) {
        if (e.type == 0)
            QVERIFY2(QFile::exists(SpeechCache::filePath(e.content)), qPrintable(e.content));
    }

    SimplePlay *text = textTab(w);
    QCOMPARE(text->playState(), PlayState::Stopped);
    QVERIFY(text->isReady());
    QCOMPARE(
        std::count_if(m_reports.begin(), m_reports.end(), [](const Event &e) { return e.mode == "timer"; }),
        2);
    QVERIFY(std::count_if(m_reports.begin(), m_reports.end(),
                          [](const Event &e) { return e.mode == "price"; }) > 4);
}

void AppModesTest::pauseInOneTabLeavesAnotherTabsNextRowWhole()
{
    TestLocations where;
    FakeClock clock(QTime(8, 0));
    const QString row = QStringLiteral("请顾客朋友们保管好随身物品");
    writeFile(where.dataDir() + "/SimpleMode.xml", TextListFile::print(false, {row}));
    Ostrevan w;
    record(w);
    // The price tab's pause, with nothing of price mode queued.
    click(priceTab(w), "pushButton_pause");

    auto *list = textTab(w)->findChild<QListView *>("listWidget_Record");
    ViewCells::setCurrent(list, 0);
    const uint32_t before = clock.tickCount();
    textTab(w)->PlaySelect(); // 播放当前行
    QVERIFY(waitFor([&] { return m_reports.size() == 1; }));
    QCOMPARE(m_reports.first().mode, QStringLiteral("text"));
    // Heard whole: the worker waited out the sentence instead of cutting it.
    QFile cached(SpeechCache::filePath(row + ", ."));
    QVERIFY(cached.open(QIODevice::ReadOnly));
    const qint64 lengthMs = PlanWavPlayback(cached.read(44), cached.size()).durationMs;
    QVERIFY(lengthMs > 1000);
    QVERIFY2(clock.tickCount() - before >= lengthMs,
             qPrintable(QStringLiteral("%1 ms of %2").arg(clock.tickCount() - before).arg(lengthMs)));
}

// A shop moving from Windows brings its text list in GBK: the window shows
// its Chinese rows and the worker speaks them.
void AppModesTest::textListFromWindowsIsSpoken()
{
    TestLocations where;
    FakeClock clock(QTime(8, 0));
    const QString row = QStringLiteral("今日鸡蛋特价，欢迎选购");
    const QByteArray windows = windowsGbk(QStringLiteral("<records recycle=\"false\">\n    <record>") + row +
                                          "</record>\n</records>\n");
    writeFile(where.dataDir() + "/SimpleMode.xml", windows);
    Ostrevan w;
    record(w);
    QCOMPARE(textRows(w), QStringList{row});
    QCOMPARE(readFile(where.dataDir() + "/SimpleMode.xml.gbk"), windows);

    auto *list = textTab(w)->findChild<QListView *>("listWidget_Record");
    ViewCells::setCurrent(list, 0);
    textTab(w)->PlaySelect();
    QVERIFY(waitFor([&] { return m_reports.size() == 1; }));
    // The row's sentence, spoken into the worker's cache.
    const auto spoken =
        std::find_if(m_queued.begin(), m_queued.end(), [](const Event &e) { return e.type == 0; });
    QVERIFY(spoken != m_queued.end());
    QVERIFY2(spoken->content.startsWith(row), qPrintable(spoken->content));
    QFile cached(SpeechCache::filePath(spoken->content));
    QVERIFY(cached.open(QIODevice::ReadOnly));
    QVERIFY(PlanWavPlayback(cached.read(44), cached.size()).durationMs > 1000);
}

void AppModesTest::priceTaskDrivesPriceMode()
{
    TestLocations where;
    FakeClock clock(QTime(8, 0));
    writeFile(where.dataDir() + "/timer.xml",
              "<TimerRecords>\n"
              "    <record title=\"PriceReport\" start=\"08:00\" end=\"10:00\"/>\n"
              "    <record title=\"通知\" start=\"1s\" end=\"1s\">价格播报结束</record>\n"
              "</TimerRecords>\n");
    Ostrevan w;
    record(w);
    PriceMode *price = priceTab(w);
    price->findChild<QCheckBox *>("checkBox_recycle")->setChecked(false);
    auto *priceTable = price->findChild<QTableView *>("tableWidget");
    const int rows = ViewCells::rows(priceTable);

    click(timerTab(w), "pushButton_play");
    QMetaObject::invokeMethod(timerTab(w), "TimerOut");
    // Read over and over although its loop box is off; its pause button does nothing.
    QVERIFY(waitFor([&] { return m_reports.size() >= rows + 2; }));
    click(price, "pushButton_pause");
    QCOMPARE(price->findChild<QWidget *>("pushButton_play")->styleSheet(),
             QStringLiteral("background-color:#00FF00"));
    const qsizetype before = m_reports.size();
    QVERIFY(waitFor([&] { return m_reports.size() >= before + 2; }));

    // The end time passes: the sentence being read ends, and price mode stops.
    clock.setTimeOfDay(QTime(10, 1));
    QMetaObject::invokeMethod(timerTab(w), "TimerOut");
    QVERIFY(!timerRowChecked(w, 0));
    const auto lastPrice =
        std::find_if(m_queued.rbegin(), m_queued.rend(), [](const Event &e) { return e.mode == "price"; });
    const int lastPriceIndex = lastPrice->index;
    QVERIFY(waitFor([&] {
        return std::any_of(m_reports.begin(), m_reports.end(),
                           [&](const Event &e) { return e.index == lastPriceIndex; });
    }));
    QTest::qWait(200);
    QCOMPARE(
        std::find_if(m_queued.rbegin(), m_queued.rend(), [](const Event &e) { return e.mode == "price"; })
            ->index,
        lastPriceIndex);
    int priceItems = 0;
    for (const Event &e : std::as_const(m_queued))
        priceItems += e.mode == "price";
    QVERIFY2(priceItems > rows, qPrintable(QString::number(priceItems)));
    const qsizetype priceDone = m_queued.size();
    // The next task (one second after the price list stopped) is timer mode's own.
    QVERIFY(waitFor([&] {
        clock.advance(500);
        QMetaObject::invokeMethod(timerTab(w), "TimerOut");
        return !timerRowChecked(w, 1);
    }));
    for (qsizetype i = priceDone; i < m_queued.size(); ++i)
        QCOMPARE(m_queued[i].mode, QStringLiteral("timer"));
    const auto spoken = std::find_if(m_queued.begin() + priceDone, m_queued.end(),
                                     [](const Event &e) { return e.type == 0; });
    QVERIFY(spoken != m_queued.end());
    QCOMPARE(spoken->content, QStringLiteral("价格播报结束"));
    QCOMPARE(m_reports.last().mode, QStringLiteral("timer"));
    QCOMPARE(price->findChild<QWidget *>("pushButton_play")->styleSheet(),
             QStringLiteral("background-color:#DFF7F3"));
}

void AppModesTest::exportTakesTheWorkersRecordings_data()
{
    QTest::addColumn<bool>("withMusic");
    QTest::newRow("speech only") << false;
    QTest::newRow("over the first music track") << true;
}

void AppModesTest::exportTakesTheWorkersRecordings()
{
    QFETCH(bool, withMusic);
    TestLocations where;
    FakeClock clock;
    const QStringList rows = {QStringLiteral("欢迎光临本店"), QStringLiteral("延时2秒"),
                              QStringLiteral("  今日鸡蛋特价  ")};
    writeFile(where.dataDir() + "/SimpleMode.xml", TextListFile::print(false, rows));
    const QString calls = where.workDir() + "/ffmpeg calls";
    ExportFixtures::installRecordingFfmpeg(where.programDir(), calls);
    if (withMusic) {
        AppSettings::instance().musicList = {ExportFixtures::makeMusic(where.workDir() + "/music.mp3", 30)};
        AppSettings::instance().musicVol = 75;
    }
    Ostrevan w;
    SimplePlay *text = textTab(w);
    auto *list = text->findChild<QListView *>("listWidget_Record");
    QCOMPARE(ViewCells::rows(list), 3);

    // Each row played once, through the worker.
    for (int row : {0, 2}) {
        ViewCells::setCurrent(list, row);
        text->PlaySelect();
        QVERIFY(waitFor([text] { return text->isReady() && text->playState() == PlayState::Stopped; }));
    }
    QStringList recorded = QDir(where.cacheDir()).entryList(QDir::Files);
    QCOMPARE(recorded.size(), 2);
    const QString first = SpeechCache::fileName(QStringLiteral("欢迎光临本店, ."));
    const QString third = SpeechCache::fileName(QStringLiteral("今日鸡蛋特价, ."));
    QVERIFY(recorded.contains(first) && recorded.contains(third));
    auto seconds = [&](const QString &name) {
        return (QFileInfo(where.cacheDir() + name).size() - 44) / 32000.0;
    };

    ModalAnswerer answerer;
    auto exportTo = [&](const QString &out) {
        answerer.handle([out](QWidget *widget) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            QVERIFY(dialog);
            dialog->setDirectory(QFileInfo(out).absolutePath());
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText(QFileInfo(out).fileName());
            QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog *>(dialog)->accept(); });
        });
        text->ExportToFile();
        QStringList notices;
        waitFor([&] { return !(notices += takeNotices()).isEmpty(); }, 60000);
        return notices;
    };

    // One row: the worker's own file goes to ffmpeg.
    list->clearSelection();
    ViewCells::setCurrent(list, 2);
    const QString one = where.workDir() + "/one row.mp3";
    QCOMPARE(exportTo(one), QStringList({"提示|导出文件成功！"}));
    const QString firstRun = QString::fromUtf8(readFile(calls)).section("\n--\n", 0, 0);
    QCOMPARE(firstRun.section('\n', 1, 1), where.cacheDir() + third);
    ExportFixtures::Probe probe = ExportFixtures::probe(one);
    double expected = seconds(third) + (withMusic ? 6 : 0);
    qInfo("one row: %.2f s exported, %.2f s expected", probe.seconds, expected);
    QVERIFY2(qAbs(probe.seconds - expected) < 0.15, qPrintable(QString::number(probe.seconds)));
    QCOMPARE(probe.channels, withMusic ? 2 : 1);

    // All three: the two recordings and the pause row's silence, joined.
    ViewCells::setCurrent(list, 0);
    list->selectAll();
    const QString all = where.workDir() + "/all rows.mp3";
    QCOMPARE(exportTo(all), QStringList({"提示|导出文件成功！"}));
    const QList<QByteArray> lines = readFile(where.cacheDir() + "concat.txt").split('\n');
    QCOMPARE(lines.value(1), "file '" + first.toUtf8() + "'\r");
    QCOMPARE(lines.value(3), "file '" + SpeechCache::fileName(QStringLiteral("延时2秒, .")).toUtf8() + "'\r");
    QCOMPARE(lines.value(5), "file '" + third.toUtf8() + "'\r");
    probe = ExportFixtures::probe(all);
    expected = 1 + seconds(first) + 1 + 2 + 1 + seconds(third) + 5 + (withMusic ? 6 : 0);
    qInfo("three rows: %.2f s exported, %.2f s expected", probe.seconds, expected);
    QVERIFY2(qAbs(probe.seconds - expected) < 0.2, qPrintable(QString::number(probe.seconds)));
    QCOMPARE(probe.channels, withMusic ? 2 : 1);

    // The export used the recordings as they were: nothing was synthesised again.
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(QDir::currentPath(), where.workDir());
}

QTEST_MAIN(AppModesTest)
#include "tst_app_modes.moc"
