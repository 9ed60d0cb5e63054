// timer.xml: how records become tasks, how a task is kept in the table's
// cells, and the exact bytes written back.

#include "modes/timer/TaskCells.h"
#include "modes/timer/TaskPresets.h"
#include "modes/timer/TimerFile.h"

#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Turns tasks into the cells the table would hold, so that two task lists can be compared with
// QCOMPARE.
QList<TaskCells> cellsOf(const QList<TimerTask> &tasks)
{
    QList<TaskCells> rows;
    for (const TimerTask &t : tasks)
        rows.append(TaskCells::fromTask(t));
    return rows;
}

} // namespace

// Checks the file format through TimerFile and TaskCells alone, without building the tab.
class TimerFileTest : public QObject
{
    Q_OBJECT

private slots:
    void readsStartAndEndValues_data();
    void readsStartAndEndValues();
    void cellsOfATask_data();
    void cellsOfATask();
    void priceTitleMakesAPriceTask();
    void loadOutcomes_data();
    void loadOutcomes();
    void anyElementNamesLoad();
    void printsTheDefaultTimetable();
    void roundTripsOddCellsTheWayTheyRead();
    void escapesAndRestoresMarkup();
    void saveFailuresAreLoggedAndLeaveNoFile();
};

// The start and end attributes share one rule: a lower-case "s" makes the
// number before it a delay (or play count); anything else is read as hh:mm.
void TimerFileTest::readsStartAndEndValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("isClock");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("number");

    // In 30s5, reading stops at the first s, so the 5 after it is ignored.
    QTest::newRow("30s") << "30s" << false << QTime() << 30;
    QTest::newRow("30s5 stops at the first s") << "30s5" << false << QTime() << 30;
    // A lone s, or an s after text that is not a number, still makes a delay, with the number 0.
    QTest::newRow("lone s") << "s" << false << QTime() << 0;
    QTest::newRow("0s") << "0s" << false << QTime() << 0;
    QTest::newRow("not a number before s") << "xs" << false << QTime() << 0;
    QTest::newRow("clock") << "07:55" << true << QTime(7, 55) << 0;
    // A value without a lower-case s is a clock value; empty, non-numeric or upper-case-S values
    // give an invalid time.
    QTest::newRow("empty") << "" << true << QTime() << 0;
    QTest::newRow("ab:cd") << "ab:cd" << true << QTime() << 0;
    QTest::newRow("upper-case S is no delay") << "30S" << true << QTime() << 0;
}

void TimerFileTest::readsStartAndEndValues()
{
    QFETCH(QString, value);
    QFETCH(bool, isClock);
    QFETCH(QTime, time);
    QFETCH(int, number);

    // The same value is fed once as the start and once as the end, with an ordinary other side, to
    // show that both attributes follow one rule.
    const TimerTask start = TimerFile::taskFromRecord("t", value, "1s", "x");
    QCOMPARE(start.isStartTime, isClock);
    QCOMPARE(start.startTime, time);
    // A clock value that fails to parse leaves a null QTime, not merely an invalid one.
    QCOMPARE(start.startTime.isNull(), !time.isValid());
    // The number is compared only for the s form, where it is the delay.
    if (!isClock)
        QCOMPARE(start.timeAfterLastTask, number);

    const TimerTask end = TimerFile::taskFromRecord("t", "08:00", value, "x");
    QCOMPARE(end.isEndTime, isClock);
    QCOMPARE(end.endTime, time);
    // For the end, the s form's number is the play count.
    if (!isClock)
        QCOMPARE(end.execTimes, number);
}

// How a task is shown and what every reader of the row then makes of it.
void TimerFileTest::cellsOfATask_data()
{
    // Each row traces one task to its cells, to what a reader of those cells makes of them, and to
    // the attributes that are written back.
    QTest::addColumn<TimerTask>("task");
    QTest::addColumn<QString>("startText");
    QTest::addColumn<int>("startData");
    QTest::addColumn<QString>("endText");
    QTest::addColumn<int>("endData");
    QTest::addColumn<bool>("readsAsClockStart");
    QTest::addColumn<bool>("readsAsEndTime");
    QTest::addColumn<QString>("startAttr");
    QTest::addColumn<QString>("endAttr");

    TimerTask clock = TimerFile::taskFromRecord("早", "07:55", "09:05", "文字");
    QTest::newRow("clock to clock") << clock << "07:55" << 0 << "09:05" << 0 << true << true << "07:55"
                                    << "09:05";

    // A count of 2 is kept as 20000, the count times 10000, as the tab stores it.
    TimerTask counted = TimerFile::taskFromRecord("早", "5s", "2s", "文字");
    QTest::newRow("delay and count") << counted << "延时5秒" << 5 << "重复2次" << 20000 << false << false
                                     << "5s"
                                     << "2s";

    // A zero delay is written as its cell text and so comes back as a clock
    // start that does not parse; a zero count reads as an end time that does
    // not parse. Both are the file's established behaviour.
    TimerTask zero = TimerFile::taskFromRecord("早", "0s", "0s", "文字");
    QTest::newRow("zero delay, zero count")
        << zero << "延时0秒" << 0 << "重复0次" << 0 << true << true << "延时0秒"
        << "重复0次";

    // An empty start and an unparsable end both give null times, which show as empty cells and are
    // written as empty attributes.
    TimerTask nulls = TimerFile::taskFromRecord("早", "", "ab:cd", "文字");
    QTest::newRow("null times show empty") << nulls << "" << 0 << "" << 0 << true << true << ""
                                           << "";

    // The count is clamped to 214747. Then 214747 × 10000 = 2147470000, and even with 9999 plays
    // added the value stays below the int maximum 2147483647, which 214748 would not. The clamped
    // count is also what gets written back.
    TimerTask huge = TimerFile::taskFromRecord("早", "1s", "999999s", "文字");
    QTest::newRow("count kept within the cell")
        << huge << "延时1秒" << 1 << "重复214747次" << 2147470000 << false << false << "1s"
        << "214747s";
}

void TimerFileTest::cellsOfATask()
{
    QFETCH(TimerTask, task);
    const TaskCells cells = TaskCells::fromTask(task);
    QTEST(cells.startText, "startText");
    QTEST(cells.startData, "startData");
    QTEST(cells.endText, "endText");
    QTEST(cells.endData, "endData");
    QTEST(cells.isClockStart(), "readsAsClockStart");
    QTEST(cells.isEndTimeCell(), "readsAsEndTime");
    QTEST(cells.startAttribute(), "startAttr");
    QTEST(cells.endAttribute(), "endAttr");
    // A task fresh from a record has no finished plays.
    QCOMPARE(cells.finishedPlays(), 0);
    QCOMPARE(cells.contentText, QStringLiteral("早"));
    QCOMPARE(cells.contentData, QStringLiteral("文字"));
    QVERIFY(!cells.isPriceTask());
}

void TimerFileTest::priceTitleMakesAPriceTask()
{
    // A PriceReport title makes a price task whatever the record holds, and the record's text is
    // dropped.
    const TimerTask price = TimerFile::taskFromRecord("PriceReport", "5s", "12:00", "ignored");
    QVERIFY(price.isPriceReport);
    QVERIFY(price.content.isEmpty());
    const TaskCells cells = TaskCells::fromTask(price);
    QCOMPARE(cells.contentText, QStringLiteral("播报价格"));
    QCOMPARE(cells.contentData, QStringLiteral("PriceReport"));
    QVERIFY(cells.isPriceTask());

    // A text task the operator titled "PriceReport" keeps its text in the
    // table, is written as a price record and so returns as a price task.
    TimerTask typed;
    typed.isStartTime = true;
    typed.startTime = QTime(9, 0);
    typed.execTimes = 1;
    typed.title = "PriceReport";
    typed.content = "不是价格";
    // Built directly rather than read from a record, so isPriceReport stays false.
    const TaskCells typedCells = TaskCells::fromTask(typed);
    QVERIFY(!typedCells.isPriceTask());
    QCOMPARE(typedCells.contentData, QStringLiteral("不是价格"));
    // The printed record cannot be told apart from a price record.
    QCOMPARE(TimerFile::print({typedCells}),
             QByteArray("<TimerRecords>\n    <record title=\"PriceReport\" start=\"09:00\" "
                        "end=\"1s\">不是价格</record>\n</TimerRecords>\n"));

    TestLocations where;
    const QString path = where.dataDir() + "/timer.xml";
    QVERIFY(TimerFile::save(path, {typedCells}));
    QList<TimerTask> back;
    // Loading it back therefore yields a price task, and its text is lost.
    QCOMPARE(TimerFile::load(path, back), XmlFile::LoadResult::Ok);
    QCOMPARE(back.size(), 1);
    QVERIFY(back[0].isPriceReport);
}

void TimerFileTest::loadOutcomes_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<bool>("keepsCopy");

    // A missing file gives the three defaults with an info line. An empty, blank or malformed file
    // gives no rows with an error line, and only the malformed one is kept as a damaged copy.
    QTest::newRow("missing file gives the defaults") << false << QByteArray() << 3 << "[info    ]" << false;
    QTest::newRow("empty file") << true << QByteArray() << 0 << "[error   ]" << false;
    QTest::newRow("blank file") << true << QByteArray("  \n") << 0 << "[error   ]" << false;
    QTest::newRow("malformed") << true << QByteArray("<TimerRecords><record") << 0 << "[error   ]" << true;
    // A file with no element is logged as having no records; a root without records loads and logs
    // nothing.
    QTest::newRow("no element") << true << QByteArray("<!-- nothing -->\n") << 0 << "no records" << false;
    QTest::newRow("root without records") << true << QByteArray("<TimerRecords/>\n") << 0 << "" << false;
}

void TimerFileTest::loadOutcomes()
{
    QFETCH(bool, create);
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    QFETCH(QString, logLine);
    QFETCH(bool, keepsCopy);

    TestLocations where;
    const QString path = where.dataDir() + "/timer.xml";
    if (create)
        writeFile(path, bytes);
    // The list starts with one task, so the row counts show that load replaces the list instead of
    // appending to it.
    QList<TimerTask> tasks{TimerTask()};
    TimerFile::load(path, tasks);
    QCOMPARE(tasks.size(), rows);
    // Only the missing-file row gives three rows; they must match the defaults.
    if (rows == 3)
        QCOMPARE(cellsOf(tasks), cellsOf(TimerFile::defaultTasks()));
    const QString log = QString::fromUtf8(readFile(where.logFile()));
    // A row with no expected log line requires the log to be empty.
    if (logLine.isEmpty())
        QVERIFY2(log.isEmpty(), qPrintable(log));
    else
        QVERIFY2(log.contains(logLine), qPrintable(log));
    // The damaged copy's name begins with timer.xml.damaged-, and the rest is matched by the
    // wildcard.
    const QStringList copies = QDir(where.dataDir()).entryList({"timer.xml.damaged-*"}, QDir::Files);
    QCOMPARE(copies.size(), keepsCopy ? 1 : 0);
    if (keepsCopy) {
        // The copy holds the original bytes unchanged.
        QCOMPARE(readFile(where.dataDir() + '/' + copies.first()), bytes);
        QVERIFY(log.contains("kept the unreadable file as " + path + ".damaged-"));
    }
    if (!create) {
        // A missing file is logged with its path but is not created by loading.
        QVERIFY(log.contains("open file failed, filename is " + path));
        QVERIFY2(!QFile::exists(path), "the defaults are written only by the next save");
    }
}

void TimerFileTest::anyElementNamesLoad()
{
    TestLocations where;
    const QString path = where.dataDir() + "/plan.xml";
    QList<TimerTask> tasks;
    writeFile(path, "<Plan>\n"
                    "  <task title=\"早\" start=\"07:30\" end=\"3s\">早上好</task>\n"
                    "  <!-- a note -->\n"
                    "  <x title=\"PriceReport\" start=\"10s\" end=\"12:00\"/>\n"
                    "  <y start=\"08:00\">晚上好</y>\n"
                    "</Plan>\n");
    // Root and element names are ignored and the comment is skipped, so the three elements become
    // three tasks.
    QCOMPARE(TimerFile::load(path, tasks), XmlFile::LoadResult::Ok);
    QCOMPARE(tasks.size(), 3);
    QCOMPARE(tasks[0].title, QStringLiteral("早"));
    QCOMPARE(tasks[0].content, QStringLiteral("早上好"));
    QCOMPARE(tasks[0].startTime, QTime(7, 30));
    // end="3s" gives a play count of 3.
    QCOMPARE(tasks[0].execTimes, 3);
    QVERIFY(tasks[1].isPriceReport);
    // start="10s" gives a delay of 10 seconds, even on a price record.
    QCOMPARE(tasks[1].timeAfterLastTask, 10);
    QCOMPARE(tasks[1].endTime, QTime(12, 0));
    // Missing attributes read as empty: no title, and an end time that is no time.
    QCOMPARE(tasks[2].title, QString());
    QCOMPARE(tasks[2].content, QStringLiteral("晚上好"));
    QVERIFY(tasks[2].isEndTime);
    QVERIFY(!tasks[2].endTime.isValid());
}

void TimerFileTest::printsTheDefaultTimetable()
{
    // The price record is written as an empty element, with no text and no closing tag.
    const QByteArray expected = "<TimerRecords>\n"
                                "    <record title=\"开始营业通知\" start=\"07:55\" end=\"2s\">" +
                                TaskPresets::openingNoticeText().toUtf8() +
                                "</record>\n"
                                "    <record title=\"PriceReport\" start=\"5s\" end=\"12:00\"/>\n"
                                "    <record title=\"下班通知\" start=\"22:00\" end=\"2s\">" +
                                TaskPresets::text(2).toUtf8() +
                                "</record>\n"
                                "</TimerRecords>\n";
    QCOMPARE(TimerFile::print(cellsOf(TimerFile::defaultTasks())), expected);
    // An empty list prints a self-closed root on one line.
    QCOMPARE(TimerFile::print({}), QByteArray("<TimerRecords/>\n"));

    // The opening notice is not the first preset: it carries a blank.
    QVERIFY(TaskPresets::openingNoticeText() != TaskPresets::text(0));
    // Removing the spaces from the opening notice gives preset 0's text exactly.
    QCOMPARE(QString(TaskPresets::openingNoticeText()).remove(' '), TaskPresets::text(0));
}

// Finished plays are not stored; odd cells come back the way the next load
// reads them.
void TimerFileTest::roundTripsOddCellsTheWayTheyRead()
{
    TestLocations where;
    const QString path = where.dataDir() + "/timer.xml";
    TaskCells played = TaskCells::fromTask(TimerFile::taskFromRecord("a", "5s", "3s", "甲"));
    played.endData += 2; // two plays finished while running
    const TaskCells zero = TaskCells::fromTask(TimerFile::taskFromRecord("b", "0s", "10:00", "乙"));
    // The two finished plays are dropped on save, so 30002 is written as 3s. The zero delay is
    // written as its cell text.
    QVERIFY(TimerFile::save(path, {played, zero}));
    QCOMPARE(readFile(path), QByteArray("<TimerRecords>\n"
                                        "    <record title=\"a\" start=\"5s\" end=\"3s\">甲</record>\n"
                                        "    <record title=\"b\" start=\"延时0秒\" "
                                        "end=\"10:00\">乙</record>\n"
                                        "</TimerRecords>\n"));
    QList<TimerTask> back;
    QCOMPARE(TimerFile::load(path, back), XmlFile::LoadResult::Ok);
    QCOMPARE(back.size(), 2);
    // 3s reads back as 30000, with finished plays at zero.
    QCOMPARE(TaskCells::fromTask(back[0]).endData, 30000);
    // The zero delay's cell text is not in the s form, so it reloads as a clock start with a null
    // time and shows an empty cell.
    QVERIFY(back[1].isStartTime);
    QVERIFY(!back[1].startTime.isValid());
    QCOMPARE(TaskCells::fromTask(back[1]).startText, QString());
}

void TimerFileTest::escapesAndRestoresMarkup()
{
    TestLocations where;
    const QString path = where.dataDir() + "/timer.xml";
    // The title and the text hold quotes, angle brackets, ampersands and a newline; after a save
    // and a load both must come back unchanged.
    TimerTask task = TimerFile::taskFromRecord("<\"标题\"&>", "08:00", "1s", "a < b & \"c\"\n第二行");
    QVERIFY(TimerFile::save(path, {TaskCells::fromTask(task)}));
    QList<TimerTask> back;
    QCOMPARE(TimerFile::load(path, back), XmlFile::LoadResult::Ok);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back[0].title, task.title);
    QCOMPARE(back[0].content, task.content);
}

void TimerFileTest::saveFailuresAreLoggedAndLeaveNoFile()
{
    TestLocations where;
    // A folder that cannot be made: its parent is a plain file.
    writeFile(where.dataDir() + "/blocker", "x");
    const QString underFile = where.dataDir() + "/blocker/sub/timer.xml";
    // save returns false when the folder for the file cannot be made.
    QVERIFY(!TimerFile::save(underFile, {}));
    // A file that cannot be written: the name is taken by a folder.
    const QString dirPath = where.dataDir() + "/taken.xml";
    QVERIFY(QDir().mkpath(dirPath));
    // save also returns false when the path itself is a folder.
    QVERIFY(!TimerFile::save(dirPath, {}));

    // Each failure writes its own log line that names the path involved.
    const QString log = QString::fromUtf8(readFile(where.logFile()));
    QVERIFY2(log.contains("create dir(" + where.dataDir() + "/blocker/sub) failed"), qPrintable(log));
    QVERIFY2(log.contains("write config file(" + dirPath + ") failed"), qPrintable(log));
    // The folder that took the name is left in place.
    QVERIFY(QFileInfo(dirPath).isDir());
}

// These cases build no widgets, so a QCoreApplication is enough to run them.
QTEST_GUILESS_MAIN(TimerFileTest)
#include "test_timer_file.moc"
