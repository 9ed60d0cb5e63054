// The timetable as a day's: the calendar picks the day's lists, midnight
// starts the day over, and a timetable started late does not replay its past.
// The scheduler runs on an in-memory table against a fake clock, wired to the
// day start the way the main window wires it, with a stand-in for the speech
// worker that answers every text 4 s after it was queued.

#include "common/StopRequest.h"
#include "core/AppSettings.h"
#include "core/DayWatch.h"
#include "core/Mode.h"
#include "modes/timer/TaskTable.h"
#include "modes/timer/TimerDay.h"
#include "modes/timer/TimerFile.h"
#include "modes/timer/TimerScheduler.h"
#include "modes/timer/TimerStatus.h"
#include "settings/CalendarFile.h"
#include "settings/DayCalendar.h"
#include "settings/DayStart.h"
#include "settings/DayStartFile.h"
#include "settings/HolidayTable.h"
#include "settings/PlanStore.h"

#include "support/FakeClock.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {

constexpr int kBase = 0x02000000;

// The task table without widgets: rows of cells, a box and a missed mark each.
class MemoryTable : public TaskTable
{
public:
    struct Row
    {
        TaskCells cells;
        bool enabled = true;
        bool missed = false;
    };

    std::function<void(const QString &)> log;
    QList<Row> rows;

    void load(const QString &path)
    {
        QList<TimerTask> tasks;
        TimerFile::load(path, tasks);
        rows.clear();
        for (const TimerTask &task : tasks)
            rows.append({TaskCells::fromTask(task), true, false});
    }

    int rowCount() const override { return int(rows.size()); }
    bool isTaskEnabled(int row) const override { return rows[row].enabled; }
    void switchTaskOff(int row) override { rows[row].enabled = false; }
    TaskCells taskCells(int row) const override { return rows[row].cells; }
    void setEndData(int row, int data) override { rows[row].cells.endData = data; }
    void showRunningTask(int) override {}
    void rearmTask(int row) override
    {
        rows[row].enabled = true;
        rows[row].missed = false;
        rows[row].cells.endData = TaskCells::kCountUnit * rows[row].cells.execTimes();
    }
    void showMissedTask(int row) override
    {
        rows[row].missed = true;
        log("missed " + rows[row].cells.contentText);
    }
};

QByteArray record(const char *title, const char *start, const char *end, const char *text = nullptr)
{
    if (!text)
        return QByteArray("<record title=\"") + title + "\" start=\"" + start + "\" end=\"" + end + "\"/>\n";
    return QByteArray("<record title=\"") + title + "\" start=\"" + start + "\" end=\"" + end + "\">" + text +
           "</record>\n";
}

QByteArray timetable(const QByteArray &records)
{
    return "<TimerRecords>\n" + records + "</TimerRecords>\n";
}

// A shop's program on a fake clock: the scheduler, the day watch and the day
// start, wired as in the main window, with every event logged with its date.
class Shop
{
public:
    explicit Shop(QDateTime start) : clock(start.time(), 1000000)
    {
        clock.setDate(start.date());
        AppSettings::instance().resetToDefaults();
        // Music follows nothing here: the events are the speech and the lists.
        AppSettings::instance().musicStartType = 1;
        table.log = [this](const QString &what) { event(what); };
        QDir().mkpath(PlanStore::planDir());
    }

    ~Shop() { AppSettings::instance().resetToDefaults(); }

    void build()
    {
        table.load(where.dataDir() + "/timer.xml");
        scheduler = std::make_unique<TimerScheduler>(kBase, table, stop);
        watch = std::make_unique<DayWatch>();
        dayStart = std::make_unique<DayStart>();
        scheduler->setDayWatch(watch.get());
        QObject::connect(watch.get(), &DayWatch::newDay, dayStart.get(), &DayStart::start);
        QObject::connect(dayStart.get(), &DayStart::applyPlan, dayStart.get(),
                         [this](int mode, QString file) {
                             event(QString("apply %1 %2").arg(mode).arg(QFileInfo(file).completeBaseName()));
                             if (mode == int(Mode::Timer)) {
                                 table.load(file);
                                 scheduler->startDay();
                             }
                         });
        QObject::connect(dayStart.get(), &DayStart::dayStarted, dayStart.get(), [this](QDate day) {
            event("day " + day.toString(Qt::ISODate));
            scheduler->startDay();
        });
        QObject::connect(scheduler.get(), &TimerScheduler::OutAudio, scheduler.get(),
                         [this](int index, int type, QString content, bool report) {
                             if (type != 0)
                                 return;
                             event("say " + content);
                             if (report)
                                 due.append({clock.tickCount() + 4000u, index});
                         });
        QObject::connect(scheduler.get(), &TimerScheduler::StartPriceMode, scheduler.get(),
                         [this] { event("StartPriceMode"); });
        QObject::connect(scheduler.get(), &TimerScheduler::StopPriceMode, scheduler.get(), [this] {
            if (scheduler->playState() == PlayState::Playing)
                event("StopPriceMode");
        });
    }

    // What the main window does at start-up.
    void startUp(bool timetableOn)
    {
        dayStart->start(watch->day());
        if (timetableOn)
            scheduler->Play();
    }

    // One second: due reports arrive, then the schedule ticks while it is
    // on; the main window's own check notices midnight while it is off.
    void step()
    {
        clock.advance(1000);
        while (!due.isEmpty() && int32_t(clock.tickCount() - due.first().first) >= 0)
            scheduler->ActionFinished(due.takeFirst().second);
        if (scheduler->playState() == PlayState::Playing)
            scheduler->TimerOut();
        else
            watch->check();
    }

    void runUntil(QDateTime until)
    {
        while (Clock::localNow() < until)
            step();
    }

    void event(const QString &what)
    {
        events.append(Clock::localNow().toString(QStringLiteral("MM-dd hh:mm:ss ")) + what);
    }

    void savePlan(const QString &name, Mode mode, const QByteArray &bytes)
    {
        writeFile(PlanStore::planFile(name), bytes);
        plans.append({name, Modes::planTypeName(mode)});
        QVERIFY(PlanStore::save(plans));
    }

    TestLocations where;
    FakeClock clock;
    MemoryTable table;
    StopRequest stop; // the speech worker's, which a pause raises
    std::unique_ptr<TimerScheduler> scheduler;
    std::unique_ptr<DayWatch> watch;
    std::unique_ptr<DayStart> dayStart;
    QList<PlanStore::Entry> plans;
    QList<QPair<uint32_t, int>> due;
    QStringList events;
};

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

QByteArray holidaysOf2025Spring()
{
    return "<Holidays>\n"
           "    <holiday name=\"春节\" from=\"2025-01-28\" to=\"2025-02-04\"/>\n"
           "    <workday name=\"春节\" date=\"2025-01-26\"/>\n"
           "    <workday name=\"春节\" date=\"2025-02-08\"/>\n"
           "</Holidays>\n";
}

} // namespace

class TimerDaysTest : public QObject
{
    Q_OBJECT

private slots:
    void weekdayWeekendMakeUpDayAndHolidayAcrossMidnights();
    void withoutCalendarMidnightArmsEveryTaskAgain();
    void lateStart_data();
    void lateStart();
    void taskOfTheFirstMinuteAfterAnEveningTaskPlaysAtEveryMidnight();
    void aPlanAppliedWhileRunningDoesNotReplayItsPast();
    void taskEndedByARestartLeadsTheTaskAfterIt();
    void textSpokenAcrossMidnightCountsForNoTaskOfTheNewDay();
    void unreadableOrUnsavedPlansAreRefused();
    void dayPlansAreAppliedOnceADay();
    void missingPlanIsShownUntilItIsThere();
    void calendarResolution_data();
    void calendarResolution();
    void calendarFileRoundTrip();
    void shippedHolidaysKnowTheNotices();
    void operatorCopyOfTheHolidaysGetsNewYearsOnly();
    void statusLine();
};

void TimerDaysTest::weekdayWeekendMakeUpDayAndHolidayAcrossMidnights()
{
    // Saturday 2025-01-25, 23:58: the weekend list is on. Sunday the 26th is a
    // make-up working day of the Spring Festival, Monday an ordinary weekday,
    // Tuesday the 28th the first day of the holiday.
    Shop shop(at(2025, 1, 25, 23, 58));
    writeFile(shop.where.dataDir() + "/Holidays.xml", holidaysOf2025Spring());
    shop.savePlan("周末定时", Mode::Timer, timetable(record("周末零点", "00:00", "1s", "周末零点")));
    shop.savePlan("工作日定时", Mode::Timer,
                  timetable(record("工作日零点", "00:00", "1s", "工作日零点") +
                            record("开门", "09:00", "1s", "开门") + record("PriceReport", "5s", "09:30")));
    shop.savePlan("工作日报价", Mode::Price, "<PriceRecords/>\n");
    shop.savePlan("节日定时", Mode::Timer, timetable(record("节日零点", "00:00", "2s", "节日零点")));
    DayCalendar calendar;
    calendar.daySets = {{"工作日", {"", "工作日报价", "工作日定时"}},
                        {"周末", {"", "", "周末定时"}},
                        {"节假日", {"", "", "节日定时"}}};
    calendar.weekdays = {"工作日", "工作日", "工作日", "工作日", "工作日", "周末", "周末"};
    calendar.holidayDaySet = "节假日";
    QVERIFY(CalendarFile::save(calendar));

    shop.build();
    shop.startUp(true);
    shop.runUntil(at(2025, 1, 28, 0, 1));

    const QStringList expected = {
        "01-25 23:58:00 apply 2 周末定时",
        "01-25 23:58:00 day 2025-01-25",
        // Started at 23:58, the day's 00:00 task lies far in the past.
        "01-25 23:58:00 missed 周末零点",
        // The make-up Sunday counts as a weekday.
        "01-26 00:00:00 apply 1 工作日报价",
        "01-26 00:00:00 apply 2 工作日定时",
        "01-26 00:00:00 day 2025-01-26",
        "01-26 00:00:00 say 工作日零点",
        "01-26 09:00:00 say 开门",
        "01-26 09:00:09 StartPriceMode",
        "01-26 09:31:00 StopPriceMode",
        "01-27 00:00:00 apply 1 工作日报价",
        "01-27 00:00:00 apply 2 工作日定时",
        "01-27 00:00:00 day 2025-01-27",
        "01-27 00:00:00 say 工作日零点",
        "01-27 09:00:00 say 开门",
        "01-27 09:00:09 StartPriceMode",
        "01-27 09:31:00 StopPriceMode",
        "01-28 00:00:00 apply 2 节日定时",
        "01-28 00:00:00 day 2025-01-28",
        "01-28 00:00:00 say 节日零点",
        "01-28 00:00:04 say 节日零点",
    };
    QCOMPARE(shop.events, expected);
    // The timetable holds the holiday's list, played through.
    QCOMPARE(shop.table.rowCount(), 1);
    QVERIFY(!shop.table.rows[0].enabled);
}

void TimerDaysTest::withoutCalendarMidnightArmsEveryTaskAgain()
{
    // No Calendar.xml: no list changes, but every midnight the day starts over.
    Shop shop(at(2025, 6, 4, 21, 0));
    writeFile(shop.where.dataDir() + "/timer.xml",
              timetable(record("早", "07:00", "1s", "早") + record("晚", "22:00", "1s", "晚")));
    shop.build();
    shop.startUp(true);
    shop.runUntil(at(2025, 6, 6, 7, 1));

    const QStringList expected = {
        "06-04 21:00:00 day 2025-06-04", "06-04 21:00:00 missed 早", "06-04 22:00:00 say 晚",
        "06-05 00:00:00 day 2025-06-05", "06-05 07:00:00 say 早",    "06-05 22:00:00 say 晚",
        "06-06 00:00:00 day 2025-06-06", "06-06 07:00:00 say 早",
    };
    QCOMPARE(shop.events, expected);
    QVERIFY(!QFile::exists(CalendarFile::filePath()));
}

void TimerDaysTest::lateStart_data()
{
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<QTime>("startedAt");
    QTest::addColumn<QStringList>("expected"); // the first hour after the start

    const QByteArray opening = record("开门", "14:52", "2s", "开门");
    QTest::newRow("count task 12 minutes late is missed")
        << opening << QTime(15, 4) << QStringList{"15:04:00 missed 开门"};
    QTest::newRow("count task exactly 10 minutes late plays")
        << opening << QTime(15, 2) << QStringList{"15:02:01 say 开门", "15:02:05 say 开门"};
    QTest::newRow("count task 10 minutes and a second late is missed")
        << opening << QTime(15, 2, 1) << QStringList{"15:02:01 missed 开门"};
    // A task with an end time still ahead joins in progress.
    QTest::newRow("price task joins in progress")
        << record("PriceReport", "09:00", "10:30") << QTime(10, 0)
        << QStringList{"10:00:01 StartPriceMode", "10:31:00 StopPriceMode"};
    QTest::newRow("text task with an end time joins in progress")
        << record("欢迎", "09:00", "10:00", "欢迎") << QTime(9, 59, 50)
        << QStringList{"09:59:51 say 欢迎", "09:59:55 say 欢迎", "09:59:59 say 欢迎", "10:00:03 say 欢迎",
                       "10:00:07 say 欢迎", "10:00:11 say 欢迎", "10:00:15 say 欢迎", "10:00:19 say 欢迎",
                       "10:00:23 say 欢迎", "10:00:27 say 欢迎", "10:00:31 say 欢迎", "10:00:35 say 欢迎",
                       "10:00:39 say 欢迎", "10:00:43 say 欢迎", "10:00:47 say 欢迎", "10:00:51 say 欢迎",
                       "10:00:55 say 欢迎", "10:00:59 say 欢迎"};
    // The opening notice and the closing notice that follows the price list:
    // the price list ended hours ago, so the notice after it is missed too.
    QTest::newRow("the afternoon of the reported fault")
        << opening + record("PriceReport", "5s", "12:00") + record("打烊", "10s", "2s", "本店即将打烊") +
               record("晚安", "22:00", "1s", "晚安")
        << QTime(15, 4) << QStringList{"15:04:00 missed 开门", "15:04:00 missed 打烊"};
    // Not yet due: waits, whatever comes before it.
    QTest::newRow("count task ahead waits")
        << record("晚", "15:30", "1s", "晚") << QTime(15, 4) << QStringList{"15:30:00 say 晚"};
    // A delay after a task that is still ahead is not late.
    QTest::newRow("delay after a task ahead")
        << record("a", "15:10", "1s", "一") + record("b", "3s", "1s", "二") << QTime(15, 4)
        << QStringList{"15:10:00 say 一", "15:10:07 say 二"};
}

void TimerDaysTest::lateStart()
{
    QFETCH(QByteArray, records);
    QFETCH(QTime, startedAt);
    QFETCH(QStringList, expected);

    Shop shop(QDateTime(FakeClock::kStartDate, startedAt));
    writeFile(shop.where.dataDir() + "/timer.xml", timetable(records));
    shop.build();
    shop.scheduler->Play();
    shop.runUntil(QDateTime(FakeClock::kStartDate, startedAt.addSecs(3600)));

    QStringList events;
    for (const QString &e : std::as_const(shop.events))
        events << e.mid(6);
    QCOMPARE(events, expected);
}

void TimerDaysTest::taskOfTheFirstMinuteAfterAnEveningTaskPlaysAtEveryMidnight()
{
    // Started a few minutes after midnight, the 00:00 task is within its grace
    // and plays at once, although it stands below the 23:59 task; then each
    // at its time, the 00:00 task again at the next midnight.
    Shop shop(at(2025, 6, 4, 0, 5));
    writeFile(shop.where.dataDir() + "/timer.xml",
              timetable(record("晚", "23:59", "1s", "晚") + record("零点", "00:00", "1s", "零点")));
    shop.build();
    shop.scheduler->Play();
    shop.runUntil(at(2025, 6, 5, 0, 1));

    const QStringList expected = {"06-04 00:05:01 say 零点", "06-04 23:59:00 say 晚",
                                  "06-05 00:00:00 day 2025-06-05", "06-05 00:00:00 say 零点"};
    QCOMPARE(shop.events, expected);

    // The first row first: the 00:00 task plays at 00:00 of every day.
    Shop first(at(2025, 6, 4, 23, 58));
    writeFile(first.where.dataDir() + "/timer.xml",
              timetable(record("零点", "00:00", "1s", "零点") + record("晚", "23:59", "1s", "晚")));
    first.build();
    first.scheduler->Play();
    first.runUntil(at(2025, 6, 6, 0, 1));
    const QStringList expectedFirst = {
        "06-04 23:58:00 missed 零点", "06-04 23:59:00 say 晚", "06-05 00:00:00 day 2025-06-05",
        "06-05 00:00:00 say 零点",    "06-05 23:59:00 say 晚", "06-06 00:00:00 day 2025-06-06",
        "06-06 00:00:00 say 零点",
    };
    QCOMPARE(first.events, expectedFirst);
}

void TimerDaysTest::aPlanAppliedWhileRunningDoesNotReplayItsPast()
{
    Shop shop(at(2025, 6, 4, 15, 0));
    writeFile(shop.where.dataDir() + "/timer.xml", timetable(record("晚", "22:00", "1s", "晚")));
    shop.build();
    shop.scheduler->Play();
    shop.runUntil(at(2025, 6, 4, 15, 4));
    shop.savePlan("周末定时", Mode::Timer,
                  timetable(record("开门", "14:52", "1s", "开门") + record("PriceReport", "5s", "12:00") +
                            record("打烊", "10s", "2s", "打烊") + record("下午", "15:10", "1s", "下午")));
    shop.table.load(PlanStore::planFile("周末定时"));
    shop.scheduler->startDay();
    shop.runUntil(at(2025, 6, 4, 16, 0));

    const QStringList expected = {"06-04 15:04:00 missed 开门", "06-04 15:04:00 missed 打烊",
                                  "06-04 15:10:00 say 下午"};
    QCOMPARE(shop.events, expected);
}

// The program stops while a task is under way and starts again an hour
// later: the day file knows the task started, so it is over for today and
// ends at the new start; the task after it counts its delay from there and
// plays, where counting from the start of the task above would miss it.
void TimerDaysTest::taskEndedByARestartLeadsTheTaskAfterIt()
{
    Shop shop(at(2025, 6, 4, 7, 59, 58));
    writeFile(shop.where.dataDir() + "/timer.xml",
              timetable(record("早", "08:00", "3s", "早") + record("后", "60s", "1s", "后")));
    const QString dayFile = QDir(shop.where.dataDir()).absoluteFilePath(TimerDay::fileName());
    shop.build();
    shop.scheduler->setDayFile(dayFile);
    shop.scheduler->Play();
    shop.runUntil(at(2025, 6, 4, 8, 0, 6));

    shop.due.clear();
    shop.clock.setTimeOfDay(QTime(9, 0));
    shop.build();
    shop.scheduler->setDayFile(dayFile);
    shop.scheduler->Play();
    shop.runUntil(at(2025, 6, 4, 9, 5));

    const QStringList expected = {"06-04 08:00:00 say 早", "06-04 08:00:04 say 早", "06-04 09:01:00 say 后"};
    QCOMPARE(shop.events, expected);
}

void TimerDaysTest::textSpokenAcrossMidnightCountsForNoTaskOfTheNewDay()
{
    // The evening notice is still being spoken at midnight; its report must
    // not count as a play of the new day's first task.
    Shop shop(at(2025, 6, 4, 23, 59, 50));
    writeFile(shop.where.dataDir() + "/timer.xml",
              timetable(record("零点", "00:00", "1s", "零点") + record("晚", "23:59", "1s", "晚")));
    shop.build();
    shop.scheduler->Play();
    shop.runUntil(at(2025, 6, 4, 23, 59, 53));
    QCOMPARE(shop.events.last(), QStringLiteral("06-04 23:59:51 say 晚"));
    shop.events.clear();
    // The worker is slow: the report of "晚" comes at 00:00:02.
    QCOMPARE(shop.due.size(), 1);
    shop.due.first().first = shop.clock.tickCount() + 9000;
    QCOMPARE(shop.clock.timeOfDay(), QTime(23, 59, 53));
    shop.runUntil(at(2025, 6, 5, 0, 1));

    // No new text while the old one is out; then the new day's task in full.
    QCOMPARE(shop.events, (QStringList{"06-05 00:00:00 day 2025-06-05", "06-05 00:00:02 say 零点"}));
    QVERIFY(!shop.table.rows[0].enabled);
    QCOMPARE(shop.table.rows[0].cells.endData, 10000);
    QVERIFY(shop.table.rows[1].enabled); // armed again, waiting for 23:59
}

void TimerDaysTest::unreadableOrUnsavedPlansAreRefused()
{
    Shop shop(at(2025, 6, 4, 23, 59, 58));
    shop.savePlan("坏的", Mode::Price, "<PriceRecords");
    shop.savePlan("好的", Mode::Text, "<SimpleMode/>\n");
    // On disk but not in the plan list as a timer plan.
    writeFile(PlanStore::planFile("没保存"), timetable(""));
    DayCalendar calendar;
    calendar.daySets = {{"全部", {"好的", "坏的", "没保存"}}};
    calendar.weekdays.fill("全部");
    QVERIFY(CalendarFile::save(calendar));
    shop.build();
    shop.runUntil(at(2025, 6, 5, 0, 0, 5));
    QCOMPARE(shop.events, (QStringList{"06-05 00:00:00 apply 0 好的", "06-05 00:00:00 day 2025-06-05"}));
    const QByteArray log = readFile(shop.where.logFile());
    QVERIFY(log.contains("cannot apply plan(坏的)"));
    QVERIFY(log.contains("plan '没保存' of 定时模式 is not saved"));
}

void TimerDaysTest::dayPlansAreAppliedOnceADay()
{
    // Tuesday 2025-06-03, 08:00; every day uses the same day set.
    Shop shop(at(2025, 6, 3, 8, 0));
    shop.savePlan("平日定时", Mode::Timer, timetable(record("平日", "09:00", "1s", "平日")));
    shop.savePlan("平日报价", Mode::Price, "<PriceRecords/>\n");
    DayCalendar calendar;
    calendar.daySets = {{"平日", {"", "平日报价", "平日定时"}}};
    calendar.weekdays.fill("平日");
    QVERIFY(CalendarFile::save(calendar));
    QVERIFY(!QFile::exists(DayStartFile::filePath()));

    shop.build();
    shop.startUp(false);
    shop.runUntil(at(2025, 6, 3, 10, 0));
    // Restarted twice the same day: the lists stay as the operator left them.
    for (int i = 0; i < 2; ++i) {
        shop.build();
        shop.startUp(false);
        shop.runUntil(at(2025, 6, 3, 11 + i, 0));
    }
    // Midnight, then a restart in the morning.
    shop.runUntil(at(2025, 6, 4, 8, 0));
    shop.build();
    shop.startUp(false);
    // A restore in the afternoon, and the restart it makes; then another.
    shop.runUntil(at(2025, 6, 4, 15, 0));
    QVERIFY(DayStartFile::markRestored());
    for (int i = 0; i < 2; ++i) {
        shop.build();
        shop.startUp(false);
        shop.runUntil(at(2025, 6, 4, 16 + i, 0));
    }
    // The next midnight applies the day's plans again; so does the first
    // start of a day the program was not running at midnight.
    shop.runUntil(at(2025, 6, 5, 0, 0, 5));
    shop.clock.setDate(QDate(2025, 6, 7));
    shop.build();
    shop.startUp(false);

    const QStringList expected = {
        "06-03 08:00:00 apply 1 平日报价", "06-03 08:00:00 apply 2 平日定时",
        "06-03 08:00:00 day 2025-06-03",   "06-03 10:00:00 day 2025-06-03",
        "06-03 11:00:00 day 2025-06-03",   "06-04 00:00:00 apply 1 平日报价",
        "06-04 00:00:00 apply 2 平日定时", "06-04 00:00:00 day 2025-06-04",
        "06-04 08:00:00 day 2025-06-04",   "06-04 15:00:00 day 2025-06-04",
        "06-04 16:00:00 day 2025-06-04",   "06-05 00:00:00 apply 1 平日报价",
        "06-05 00:00:00 apply 2 平日定时", "06-05 00:00:00 day 2025-06-05",
        "06-07 00:00:05 apply 1 平日报价", "06-07 00:00:05 apply 2 平日定时",
        "06-07 00:00:05 day 2025-06-07",
    };
    QCOMPARE(shop.events, expected);
    const DayStartFile::State state = DayStartFile::load();
    QCOMPARE(state.applied, QDate(2025, 6, 7));
    QCOMPARE(state.at, QTime(0, 0, 5));
    QVERIFY(!state.restored);

    // 立即应用今天的方案 applies them again, whenever it is asked.
    shop.events.clear();
    shop.runUntil(at(2025, 6, 7, 9, 30));
    shop.dayStart->applyNow();
    QCOMPARE(shop.events,
             (QStringList{"06-07 09:30:00 apply 1 平日报价", "06-07 09:30:00 apply 2 平日定时"}));
    QCOMPARE(DayStartFile::load().at, QTime(9, 30));
}

void TimerDaysTest::missingPlanIsShownUntilItIsThere()
{
    Shop shop(at(2025, 6, 3, 8, 0));
    shop.savePlan("平日报价", Mode::Price, "<PriceRecords/>\n");
    DayCalendar calendar;
    calendar.daySets = {{"平日", {"", "平日报价", "平日定时"}}};
    calendar.weekdays.fill("平日");
    QVERIFY(CalendarFile::save(calendar));
    shop.build();
    QStringList notices;
    QObject::connect(shop.dayStart.get(), &DayStart::noticeChanged, shop.dayStart.get(),
                     [&notices](const QString &text) { notices << text; });
    shop.startUp(false);
    const QString missing = QStringLiteral("日程方案‘平日’的定时模式预案‘平日定时’不存在，"
                                           "这些列表未按日程方案更换。请在“日程方案”中重新选择预案。");
    QCOMPARE(notices, QStringList{missing});
    QCOMPARE(shop.dayStart->notice(), missing);
    // The plan that is there is applied all the same.
    QVERIFY(shop.events.contains("06-03 08:00:00 apply 1 平日报价"));

    // A restart the same day applies nothing, but still says what is wrong.
    shop.build();
    notices.clear();
    QObject::connect(shop.dayStart.get(), &DayStart::noticeChanged, shop.dayStart.get(),
                     [&notices](const QString &text) { notices << text; });
    shop.startUp(false);
    QCOMPARE(notices, QStringList{missing});

    // Saved under that name, the plan is applied at once on request, and the
    // notice goes.
    shop.savePlan("平日定时", Mode::Timer, timetable(record("平日", "09:00", "1s", "平日")));
    shop.events.clear();
    shop.dayStart->applyNow();
    QCOMPARE(notices, (QStringList{missing, QString()}));
    QVERIFY(shop.dayStart->notice().isEmpty());
    QCOMPARE(shop.events,
             (QStringList{"06-03 08:00:00 apply 1 平日报价", "06-03 08:00:00 apply 2 平日定时"}));
}

void TimerDaysTest::calendarResolution_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("daySet");
    QTest::addColumn<QString>("described");

    QTest::newRow("ordinary weekday") << QDate(2025, 1, 22) << "工作日"
                                      << "2025-01-22 周三：工作日";
    QTest::newRow("weekend") << QDate(2025, 1, 25) << "周末"
                             << "2025-01-25 周六：周末";
    QTest::newRow("make-up Sunday counts as a weekday") << QDate(2025, 1, 26) << "工作日"
                                                        << "2025-01-26 周日（春节调休上班）：工作日";
    QTest::newRow("holiday on a weekday") << QDate(2025, 1, 28) << "节假日"
                                          << "2025-01-28 周二（春节假期）：节假日";
    QTest::newRow("holiday on a weekend") << QDate(2025, 2, 1) << "节假日"
                                          << "2025-02-01 周六（春节假期）：节假日";
    QTest::newRow("first day of a range") << QDate(2025, 12, 20) << "店庆"
                                          << "2025-12-20 周六（店庆）：店庆";
    QTest::newRow("last day of a range") << QDate(2025, 12, 22) << "店庆"
                                         << "2025-12-22 周一（店庆）：店庆";
    QTest::newRow("day after the range") << QDate(2025, 12, 23) << "工作日"
                                         << "2025-12-23 周二：工作日";
    // An exception wins over a holiday.
    QTest::newRow("exception on a holiday") << QDate(2025, 2, 4) << "盘点"
                                            << "2025-02-04 周二（盘点）：盘点";
    // A day of the week without a day set keeps the lists.
    QTest::newRow("no day set") << QDate(2025, 1, 24) << ""
                                << "2025-01-24 周五：不变";
}

void TimerDaysTest::calendarResolution()
{
    QFETCH(QDate, date);
    QFETCH(QString, daySet);
    QFETCH(QString, described);

    TestLocations where;
    writeFile(where.dataDir() + "/Holidays.xml", holidaysOf2025Spring());
    HolidayTable holidays;
    QVERIFY(holidays.load());
    DayCalendar calendar;
    calendar.weekdays = {"工作日", "工作日", "工作日", "工作日", "", "周末", "周末"};
    calendar.holidayDaySet = "节假日";
    calendar.exceptions = {{QDate(2025, 12, 20), QDate(2025, 12, 22), "店庆", "店庆"},
                           {QDate(2025, 2, 4), QDate(2025, 2, 4), "盘点", "盘点"}};
    const DayCalendar::Resolution r = calendar.resolve(date, holidays);
    QCOMPARE(r.daySet, daySet);
    QCOMPARE(DayCalendar::describe(date, r), described);

    // Without a day set for holidays, a holiday is the day of the week it is.
    calendar.holidayDaySet.clear();
    if (holidays.dayOf(date).kind == HolidayTable::Kind::Holiday && daySet == "节假日")
        QCOMPARE(calendar.resolve(date, holidays).daySet, calendar.weekdays[size_t(date.dayOfWeek() - 1)]);
}

void TimerDaysTest::calendarFileRoundTrip()
{
    TestLocations where;
    DayCalendar calendar;
    QVERIFY(CalendarFile::load(calendar)); // no file: an empty calendar
    QCOMPARE(calendar, DayCalendar());

    calendar.daySets = {{"周末", {"", "周末报价", "周末定时"}}, {"a&b", {"x", "", ""}}};
    calendar.weekdays[5] = "周末";
    calendar.weekdays[6] = "周末";
    calendar.holidayDaySet = "周末";
    calendar.exceptions = {{QDate(2025, 12, 20), QDate(2025, 12, 22), "a&b", "店庆"}};
    QVERIFY(CalendarFile::save(calendar));
    QCOMPARE(
        readFile(CalendarFile::filePath()),
        QByteArray("<Calendar>\n"
                   "    <daySet name=\"周末\" text=\"\" price=\"周末报价\" timer=\"周末定时\"/>\n"
                   "    <daySet name=\"a&amp;b\" text=\"x\" price=\"\" timer=\"\"/>\n"
                   "    <weekday day=\"1\" daySet=\"\"/>\n"
                   "    <weekday day=\"2\" daySet=\"\"/>\n"
                   "    <weekday day=\"3\" daySet=\"\"/>\n"
                   "    <weekday day=\"4\" daySet=\"\"/>\n"
                   "    <weekday day=\"5\" daySet=\"\"/>\n"
                   "    <weekday day=\"6\" daySet=\"周末\"/>\n"
                   "    <weekday day=\"7\" daySet=\"周末\"/>\n"
                   "    <holidays daySet=\"周末\"/>\n"
                   "    <exception from=\"2025-12-20\" to=\"2025-12-22\" daySet=\"a&amp;b\" note=\"店庆\"/>\n"
                   "</Calendar>\n"));
    DayCalendar back;
    QVERIFY(CalendarFile::load(back));
    QCOMPARE(back, calendar);

    // A broken file is reported, kept aside and read as no calendar.
    writeFile(CalendarFile::filePath(), "<Calendar><daySet");
    QVERIFY(!CalendarFile::load(back));
    QCOMPARE(back, DayCalendar());
    QCOMPARE(QDir(where.dataDir()).entryList({"Calendar.xml.damaged-*"}).size(), 1);
}

void TimerDaysTest::shippedHolidaysKnowTheNotices()
{
    HolidayTable shipped;
    QVERIFY(shipped.load(QStringLiteral(SHIPPED_HOLIDAYS)));
    const QList<QPair<QDate, HolidayTable::Kind>> days = {
        {QDate(2025, 1, 1), HolidayTable::Kind::Holiday},
        {QDate(2025, 1, 26), HolidayTable::Kind::MakeUpWorkday},
        {QDate(2025, 1, 28), HolidayTable::Kind::Holiday},
        {QDate(2025, 2, 4), HolidayTable::Kind::Holiday},
        {QDate(2025, 2, 5), HolidayTable::Kind::Ordinary},
        {QDate(2025, 2, 8), HolidayTable::Kind::MakeUpWorkday},
        {QDate(2025, 4, 27), HolidayTable::Kind::MakeUpWorkday},
        {QDate(2025, 5, 5), HolidayTable::Kind::Holiday},
        {QDate(2025, 9, 28), HolidayTable::Kind::MakeUpWorkday},
        {QDate(2025, 10, 8), HolidayTable::Kind::Holiday},
        {QDate(2025, 10, 11), HolidayTable::Kind::MakeUpWorkday},
        {QDate(2026, 1, 4), HolidayTable::Kind::MakeUpWorkday},
        {QDate(2026, 2, 14), HolidayTable::Kind::MakeUpWorkday},
        {QDate(2026, 2, 15), HolidayTable::Kind::Holiday},
        {QDate(2026, 2, 23), HolidayTable::Kind::Holiday},
        {QDate(2026, 2, 28), HolidayTable::Kind::MakeUpWorkday},
        {QDate(2026, 10, 7), HolidayTable::Kind::Holiday},
        {QDate(2026, 10, 10), HolidayTable::Kind::MakeUpWorkday},
    };
    for (const auto &[date, kind] : days)
        QVERIFY2(shipped.dayOf(date).kind == kind, qPrintable(date.toString(Qt::ISODate)));
    // Every make-up working day is a Saturday or a Sunday; every holiday is
    // named; the years are those of the published notices.
    for (QDate d(2025, 1, 1); d.year() <= 2027; d = d.addDays(1)) {
        const HolidayTable::Day day = shipped.dayOf(d);
        if (day.kind == HolidayTable::Kind::MakeUpWorkday)
            QVERIFY2(d.dayOfWeek() >= 6, qPrintable(d.toString(Qt::ISODate)));
        if (day.kind != HolidayTable::Kind::Ordinary)
            QVERIFY(!day.name.isEmpty());
    }
    QCOMPARE(shipped.years().mid(0, 2), (QList<int>{2025, 2026}));
}

void TimerDaysTest::operatorCopyOfTheHolidaysGetsNewYearsOnly()
{
    TestLocations where;
    const QString shipped = where.workDir() + "/shipped.xml";
    writeFile(shipped, "<Holidays>\n"
                       "    <holiday name=\"元旦\" from=\"2025-01-01\" to=\"2025-01-01\"/>\n"
                       "    <holiday name=\"元旦\" from=\"2026-01-01\" to=\"2026-01-03\"/>\n"
                       "</Holidays>\n");
    QVERIFY(HolidayTable::installOperatorCopy(shipped));
    QCOMPARE(readFile(HolidayTable::filePath()), readFile(shipped));

    // The operator moved 2025's holiday and has no 2026 yet: 2025 stays theirs.
    writeFile(HolidayTable::filePath(), "<Holidays>\n"
                                        "    <holiday name=\"店休\" from=\"2025-01-02\" to=\"2025-01-02\"/>\n"
                                        "</Holidays>\n");
    QVERIFY(HolidayTable::installOperatorCopy(shipped));
    HolidayTable mine;
    QVERIFY(mine.load());
    QCOMPARE(mine.dayOf(QDate(2025, 1, 1)).kind, HolidayTable::Kind::Ordinary);
    QCOMPARE(mine.dayOf(QDate(2025, 1, 2)).name, QStringLiteral("店休"));
    QCOMPARE(mine.dayOf(QDate(2026, 1, 3)).name, QStringLiteral("元旦"));
    const QByteArray once = readFile(HolidayTable::filePath());
    QVERIFY(HolidayTable::installOperatorCopy(shipped));
    QCOMPARE(readFile(HolidayTable::filePath()), once);
}

void TimerDaysTest::statusLine()
{
    Shop shop(at(2025, 6, 4, 15, 4));
    writeFile(shop.where.dataDir() + "/timer.xml",
              timetable(record("开门迎客", "14:52", "1s", "开门") +
                        record("下午好", "15:30", "2s", "下午好") + record("PriceReport", "5s", "16:00") +
                        record("晚安", "22:00", "1s", "晚安")));
    shop.build();
    const auto status = [&shop] {
        QList<int> missed;
        for (int row = 0; row < shop.table.rowCount(); ++row)
            if (shop.table.rows[row].missed)
                missed << row;
        return TimerStatus::describe(
            shop.table,
            {shop.scheduler->playState(), shop.scheduler->runningRow(), shop.scheduler->nextRow()}, missed);
    };
    QCOMPARE(status(), QStringLiteral("定时播放未开启"));
    shop.scheduler->Play();
    QCOMPARE(status(), QStringLiteral("下一项 15:30 下午好    已错过：开门迎客"));
    shop.runUntil(at(2025, 6, 4, 15, 30, 2));
    QCOMPARE(status(), QStringLiteral("正在播放：下午好    下一项 延时5秒 播报价格    已错过：开门迎客"));
    shop.runUntil(at(2025, 6, 4, 15, 31));
    QCOMPARE(status(), QStringLiteral("正在播放：播报价格    下一项 22:00 晚安    已错过：开门迎客"));
    shop.runUntil(at(2025, 6, 4, 22, 1));
    QCOMPARE(status(), QStringLiteral("今日任务已全部完成    已错过：开门迎客"));
    shop.runUntil(at(2025, 6, 5, 0, 0, 1));
    QCOMPARE(status(), QStringLiteral("下一项 14:52 开门迎客"));
}

QTEST_GUILESS_MAIN(TimerDaysTest)
#include "tst_timer_days.moc"
