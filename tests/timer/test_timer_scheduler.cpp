// The timer tab's scheduler driven one tick at a time by a fake clock, with a
// test double in place of the speech worker that answers every text with a
// finish report a few seconds later.

#include "common/StopRequest.h"
#include "core/AppSettings.h"
#include "modes/timer/TaskPresets.h"
#include "modes/timer/TaskTable.h"
#include "modes/timer/TimerMode.h"
#include "modes/timer/TimerScheduler.h"
#include "modes/timer/Timetable.h"

#include "support/FakeClock.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <climits>
#include <memory>

namespace {

constexpr int kBase = 0x02000000;

struct SpeechItem
{
    int index;
    int type;
    QString content;
    bool report;
};

// Runs the timer tab against a fake clock. Stands in for the speech worker:
// every item is recorded, and every text that asks for a report is answered
// `speechMs` after it was queued (pause item and speech together).
class Day
{
public:
    explicit Day(QTime start, uint32_t startTicks = 1000000) : clock(start, startTicks)
    {
        AppSettings::instance().resetToDefaults();
    }

    ~Day() { AppSettings::instance().resetToDefaults(); }

    void writeTimetable(const QByteArray &records)
    {
        QFile f(where.dataDir() + "/timer.xml");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<TimerRecords>\n" + records + "</TimerRecords>\n");
    }

    // Builds the tab (which loads timer.xml, or the defaults without one).
    void open()
    {
        mode = std::make_unique<TimerMode>(kBase);
        table = mode->findChild<QTableView *>("tableWidget");
        scheduler = mode->findChild<TimerScheduler *>();
        QVERIFY(table && scheduler);
        QObject::connect(mode.get(), &TimerMode::OutAudio, mode.get(),
                         [this](int index, int type, QString content, bool report) {
                             items.append({index, type, content, report});
                             event(QString("say %1 %2%3")
                                       .arg(index, 0, 16)
                                       .arg(type == 1 ? "pause " + content : QString("text"))
                                       .arg(report ? " report" : ""));
                             if (report && answer)
                                 due.append({clock.tickCount() + uint32_t(speechMs), index});
                         });
        const auto record = [this](auto signal, const char *name) {
            QObject::connect(mode.get(), signal, mode.get(), [this, name] { event(name); });
        };
        record(&TimerMode::StartPriceMode, "StartPriceMode");
        record(&TimerMode::StopPriceMode, "StopPriceMode");
        record(&TimerMode::PlayMusic, "PlayMusic");
        record(&TimerMode::MusicSmaller, "MusicSmaller");
        record(&TimerMode::MusicNormal, "MusicNormal");
        QObject::connect(mode.get(), &TimerMode::PauseMusic, mode.get(),
                         [this] { pauseMusic.append(clock.timeOfDay()); });
        QObject::connect(
            table->selectionModel(), &QItemSelectionModel::currentChanged, mode.get(),
            [this](const QModelIndex &current) { event(QString("row %1 current").arg(current.row())); });
        QObject::connect(
            mode->model(), &TaskListModel::taskEnabledChanged, mode.get(),
            [this](int row, bool on) { event(QString("row %1 %2").arg(row).arg(on ? "on" : "off")); });
    }

    bool ticked(int row) const { return ViewCells::ticked(table, row); }
    int endData(int row) const { return table->model()->index(row, 3).data(Qt::UserRole).toInt(); }
    QPushButton *button(const char *name) const { return mode->findChild<QPushButton *>(name); }

    // One second passes: due finish reports arrive, then the schedule ticks.
    void step()
    {
        clock.advance(1000);
        deliverReports();
        mode->TimerOut();
    }

    void deliverReports()
    {
        while (!due.isEmpty() && int32_t(clock.tickCount() - due.first().first) >= 0) {
            const int index = due.takeFirst().second;
            event(QString("report %1").arg(index, 0, 16));
            mode->ActionFinished(index);
        }
    }

    void runUntil(QTime until)
    {
        while (clock.timeOfDay() < until)
            step();
    }

    void event(const QString &what) { events.append(clock.timeOfDay().toString("hh:mm:ss ") + what); }

    QStringList eventsWithout(const QString &name) const
    {
        QStringList kept;
        for (const QString &e : events)
            if (!e.endsWith(name))
                kept.append(e);
        return kept;
    }

    QList<SpeechItem> texts() const
    {
        QList<SpeechItem> out;
        for (const SpeechItem &item : items)
            if (item.type == 0)
                out.append(item);
        return out;
    }

    TestLocations where;
    FakeClock clock;
    std::unique_ptr<TimerMode> mode;
    QTableView *table = nullptr;
    TimerScheduler *scheduler = nullptr;
    QList<SpeechItem> items;
    QList<QPair<uint32_t, int>> due;
    QStringList events;
    QList<QTime> pauseMusic;
    int speechMs = 4000;
    bool answer = true;
};

// Every whole second from `from` to `to`, both included.
QList<QTime> everySecond(QTime from, QTime to)
{
    QList<QTime> out;
    for (QTime t = from; t <= to; t = t.addSecs(1))
        out.append(t);
    return out;
}

QByteArray readLog(const TestLocations &where)
{
    QFile f(where.logFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TimerSchedulerTest : public QObject
{
    Q_OBJECT

private slots:
    void workedDayWithTheDefaultTasks();
    void clockWindow_data();
    void clockWindow();
    void passedStartWithPlayCountPlaysExactlyThatOften();
    void delayCountsFromTheLastReportAcrossTheTickWrap();
    void priceTaskEndsOnlyByItsEndTime();
    void pauseDuringPriceTaskThenPlayStartsAgainAtRowZero();
    void secondPlayPressChangesNothing();
    void idleMusicPause_data();
    void idleMusicPause();
    void musicDucking_data();
    void musicDucking();
    void clearingTheBoxOfARunningTaskEndsIt_data();
    void clearingTheBoxOfARunningTaskEndsIt();
    void tableChangesUnderTheScheduler();
    void textRepeatedAllDayKeepsItsEndTime();
    void speechIndexesStayInTheModesRange();
};

void TimerSchedulerTest::workedDayWithTheDefaultTasks()
{
    // The tick counter wraps at 07:55:11, between the opening notice's last
    // finish report and the start of the price list 5 s later.
    Day day(QTime(7, 0), 0u - uint32_t((55 * 60 + 11) * 1000));
    day.open();
    QCOMPARE(ViewCells::rows(day.table), 3);
    day.events.clear();

    day.button("pushButton_play")->click();
    day.runUntil(QTime(22, 5));

    const QStringList expected = {
        "07:55:00 row 0 current",           "07:55:00 say 2000000 pause 900",
        "07:55:00 say 2000001 text report", "07:55:00 PlayMusic",
        "07:55:04 report 2000001",          "07:55:04 say 2000001 pause 900",
        "07:55:04 say 2000002 text report", "07:55:04 PlayMusic",
        "07:55:08 report 2000002",          "07:55:08 row 0 off",
        "07:55:13 row 1 current",           "07:55:13 StartPriceMode",
        "12:01:00 StopPriceMode",           "12:01:00 row 1 off",
        "22:00:00 row 2 current",           "22:00:00 say 2000002 pause 900",
        "22:00:00 say 2000003 text report", "22:00:00 PlayMusic",
        "22:00:04 report 2000003",          "22:00:04 say 2000003 pause 900",
        "22:00:04 say 2000004 text report", "22:00:04 PlayMusic",
        "22:00:08 report 2000004",          "22:00:08 row 2 off",
    };
    QCOMPARE(day.events, expected);

    const QList<SpeechItem> texts = day.texts();
    QCOMPARE(texts.size(), 4);
    QCOMPARE(texts[0].content, TaskPresets::openingNoticeText());
    QCOMPARE(texts[1].content, TaskPresets::openingNoticeText());
    QCOMPARE(texts[2].content, TaskPresets::text(2));
    QCOMPARE(texts[3].content, TaskPresets::text(2));
    // The counters of the finished count tasks are set back to the count.
    QCOMPARE(day.endData(0), 20000);
    QCOMPARE(day.endData(2), 20000);

    // The music is paused once a second whenever nothing has been said for
    // more than 10 s and no task runs; never while the price list plays.
    QList<QTime> idle = everySecond(QTime(7, 0, 1), QTime(7, 55, 0));
    idle += everySecond(QTime(12, 1, 11), QTime(22, 0, 0));
    idle += everySecond(QTime(22, 0, 19), QTime(22, 5, 0));
    QCOMPARE(day.pauseMusic, idle);

    // The day's tasks are done: the steps that follow do nothing more.
    day.events.clear();
    day.runUntil(QTime(23, 0));
    QVERIFY(day.events.isEmpty());
    QCOMPARE(day.texts().size(), 4);
    QCOMPARE(day.scheduler->runningRow(), -1);
    QCOMPARE(day.scheduler->nextRow(), -1);
    QVERIFY(!day.scheduler->isTaskRunning());
    QVERIFY(!day.scheduler->isPlayingPrice());
}

void TimerSchedulerTest::clockWindow_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QTime>("reached");
    QTest::addColumn<QTime>("firstText"); // null: never played
    QTest::addColumn<QTime>("lastText");
    QTest::addColumn<QTime>("switchedOff");

    // Ended before it was reached: switched off without a word.
    QTest::newRow("reached after its end")
        << "08:00"
        << "09:00" << QTime(9, 10) << QTime() << QTime() << QTime(9, 10, 1);
    // Reached inside its window: starts at once, repeats until the first step
    // after 09:00:59 (a text is never cut: the last one ends at 09:01:01).
    QTest::newRow("reached inside") << "08:00"
                                    << "09:00" << QTime(8, 30) << QTime(8, 30, 1) << QTime(9, 0, 57)
                                    << QTime(9, 1, 1);
    // A start at 10:00 is met at the first tick at or after 10:00:00.
    QTest::newRow("reached before") << "10:00"
                                    << "10:30" << QTime(9, 59, 55) << QTime(10, 0) << QTime(10, 30, 56)
                                    << QTime(10, 31, 0);
    // An end time that is no time ends the task when it is reached.
    QTest::newRow("end is no time") << "08:00"
                                    << "ab:cd" << QTime(9, 0) << QTime() << QTime() << QTime(9, 0, 1);
    // A start that is no time never makes the task wait.
    QTest::newRow("start is no time")
        << ""
        << "23:00" << QTime(6, 0) << QTime(6, 0, 1) << QTime(6, 0, 57) << QTime();
}

void TimerSchedulerTest::clockWindow()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QTime, reached);
    QFETCH(QTime, firstText);
    QFETCH(QTime, lastText);
    QFETCH(QTime, switchedOff);

    Day day(reached);
    day.writeTimetable(
        QString("<record title=\"t\" start=\"%1\" end=\"%2\">你好</record>\n").arg(start, end).toUtf8());
    day.open();
    QTime offAt;
    QObject::connect(day.mode->model(), &TaskListModel::taskEnabledChanged, day.mode.get(),
                     [&](int row, bool on) {
                         if (row == 0 && !on)
                             offAt = day.clock.timeOfDay();
                     });
    QList<QTime> textTimes;
    QObject::connect(day.mode.get(), &TimerMode::OutAudio, day.mode.get(), [&](int, int type) {
        if (type == 0)
            textTimes.append(day.clock.timeOfDay());
    });

    day.mode->Play();
    day.runUntil(reached.addSecs(3600));

    QCOMPARE(offAt, switchedOff);
    if (!firstText.isValid()) {
        QVERIFY(textTimes.isEmpty());
        return;
    }
    QCOMPARE(textTimes.first(), firstText);
    if (switchedOff.isValid())
        QCOMPARE(textTimes.last(), lastText);
    else
        QVERIFY(textTimes.contains(lastText));
    // One play every 4 s: a new text only after the previous report.
    for (int i = 1; i < textTimes.size(); ++i)
        QCOMPARE(textTimes[i - 1].secsTo(textTimes[i]), 4);
}

void TimerSchedulerTest::passedStartWithPlayCountPlaysExactlyThatOften()
{
    // Eight minutes late, within the grace: it is played, not missed.
    Day day(QTime(10, 0));
    day.writeTimetable("<record title=\"t\" start=\"09:52\" end=\"3s\">三遍</record>\n"
                       "<record title=\"u\" start=\"23:00\" end=\"1s\">晚</record>\n");
    day.open();
    day.mode->Play();
    day.runUntil(QTime(10, 1));

    QCOMPARE(day.texts().size(), 3);
    QCOMPARE(day.texts()[0].content, QStringLiteral("三遍"));
    QVERIFY(!day.ticked(0));
    QCOMPARE(day.endData(0), 30000);
    QVERIFY(day.ticked(1));
    QCOMPARE(day.scheduler->nextRow(), 1);
}

void TimerSchedulerTest::delayCountsFromTheLastReportAcrossTheTickWrap()
{
    // The only report comes at 08:00:05; the tick counter wraps two seconds later.
    Day day(QTime(8, 0), 0u - 7000u);
    day.writeTimetable("<record title=\"a\" start=\"08:00\" end=\"1s\">一</record>\n"
                       "<record title=\"b\" start=\"5s\" end=\"1s\">二</record>\n");
    day.open();
    day.speechMs = 4000;
    day.mode->Play();
    day.runUntil(QTime(8, 1));

    const QStringList expected = {
        "08:00:01 row 0 current",
        "08:00:01 say 2000000 pause 900",
        "08:00:01 say 2000001 text report",
        "08:00:05 report 2000001",
        "08:00:05 row 0 off",
        // 5 s after the report, not 5 s after the row was switched off.
        "08:00:10 row 1 current",
        "08:00:10 say 2000001 pause 900",
        "08:00:10 say 2000002 text report",
        "08:00:14 report 2000002",
        "08:00:14 row 1 off",
    };
    QCOMPARE(day.eventsWithout("PlayMusic"), expected);
}

void TimerSchedulerTest::priceTaskEndsOnlyByItsEndTime()
{
    // A play count on a price task (only a hand-made file can say so) never
    // ends it: price mode's reports do not come to timer mode. Due at the
    // same moment, the upper row starts first; the text due with it cuts in
    // after the list's first item, and the list starts again after the text.
    Day day(QTime(9, 0));
    day.writeTimetable("<record title=\"PriceReport\" start=\"09:00\" end=\"2s\"/>\n"
                       "<record title=\"t\" start=\"09:00\" end=\"1s\">后</record>\n");
    day.open();
    day.mode->Play();
    day.runUntil(QTime(11, 0));

    QCOMPARE(day.eventsWithout("PlayMusic"),
             (QStringList{"09:00:01 row 0 current", "09:00:01 StartPriceMode", "09:00:02 row 1 current",
                          "09:00:02 StopPriceMode", "09:00:02 say 2000000 pause 900",
                          "09:00:02 say 2000001 text report", "09:00:06 report 2000001", "09:00:06 row 1 off",
                          "09:00:06 row 0 current", "09:00:06 StartPriceMode"}));
    QVERIFY(day.ticked(0));
    QVERIFY(day.scheduler->isPlayingPrice());
    QCOMPARE(day.texts().size(), 1);
}

void TimerSchedulerTest::pauseDuringPriceTaskThenPlayStartsAgainAtRowZero()
{
    Day day(QTime(9, 0));
    day.writeTimetable("<record title=\"a\" start=\"08:55\" end=\"1s\">早</record>\n"
                       "<record title=\"PriceReport\" start=\"5s\" end=\"12:00\"/>\n");
    day.open();
    day.mode->Play();
    day.runUntil(QTime(9, 30));
    QVERIFY(day.events.contains("09:00:10 StartPriceMode"));
    QVERIFY(day.scheduler->isPlayingPrice());

    day.events.clear();
    day.pauseMusic.clear();
    day.button("pushButton_pause")->click();
    QCOMPARE(day.events, QStringList{"09:30:00 StopPriceMode"});
    QCOMPARE(day.pauseMusic.size(), 1);
    QVERIFY(bool(day.mode->timetable()->stopRequest()));
    QVERIFY(!day.mode->findChild<QTimer *>("scheduleTimer")->isActive());
    QCOMPARE(day.button("pushButton_pause")->styleSheet(), QStringLiteral("background-color:#00FF00"));
    QCOMPARE(day.button("pushButton_play")->styleSheet(), QStringLiteral("background-color:#DFF7F3"));
    QCOMPARE(day.scheduler->playState(), PlayState::Paused);

    // Stopped, nothing moves.
    day.clock.advance(60000);
    day.events.clear();

    day.button("pushButton_play")->click();
    QVERIFY(!day.mode->timetable()->stopRequest());
    QVERIFY(day.mode->findChild<QTimer *>("scheduleTimer")->isActive());
    QCOMPARE(day.button("pushButton_play")->styleSheet(), QStringLiteral("background-color:#00FF00"));
    QVERIFY(day.events.isEmpty());
    // Row 0 has had its day; the price task's end time is ahead: it starts
    // again at the first step.
    day.step();
    QCOMPARE(day.eventsWithout("current"), QStringList{"09:31:01 StartPriceMode"});
    QCOMPARE(day.items.size(), 2); // the one play of row 0, nothing more
}

void TimerSchedulerTest::secondPlayPressChangesNothing()
{
    Day day(QTime(9, 0));
    day.writeTimetable("<record title=\"a\" start=\"07:00\" end=\"0s\">零</record>\n"
                       "<record title=\"b\" start=\"23:00\" end=\"1s\">晚</record>\n");
    day.open();
    QTimer *timer = day.mode->findChild<QTimer *>("scheduleTimer");
    QVERIFY(!timer->isActive()); // nothing plays before the first press

    day.button("pushButton_play")->click();
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    day.step(); // a count of 0 ends the task as soon as it is reached
    QVERIFY(!day.ticked(0));
    QCOMPARE(day.scheduler->nextRow(), 1);

    day.button("pushButton_play")->click();
    QCOMPARE(day.scheduler->nextRow(), 1);
    QVERIFY(timer->isActive());
    const QByteArray log = readLog(day.where);
    QCOMPARE(log.count("is playing now"), 1);
    QVERIFY(log.contains("[warning ]"));
    QVERIFY(log.contains("TimerMode::Play() ] is playing now"));
}

void TimerSchedulerTest::idleMusicPause_data()
{
    QTest::addColumn<int>("musicStartType");
    QTest::newRow("music with the announcements") << 0;
    QTest::newRow("music from start-up") << 1;
}

void TimerSchedulerTest::idleMusicPause()
{
    QFETCH(int, musicStartType);
    Day day(QTime(9, 0), 5000);
    AppSettings::instance().musicStartType = musicStartType;
    day.writeTimetable("<record title=\"a\" start=\"09:00\" end=\"1s\">早</record>\n"
                       "<record title=\"b\" start=\"23:00\" end=\"1s\">晚</record>\n");
    day.open();
    day.mode->Play();
    day.runUntil(QTime(9, 1));
    day.mode->Pause();

    if (musicStartType == 0) {
        // The one report comes at 09:00:05; from 10 s after it the music is
        // paused on every tick, and once more by the pause button.
        QList<QTime> expected = everySecond(QTime(9, 0, 16), QTime(9, 1, 0));
        expected.append(QTime(9, 1, 0));
        QCOMPARE(day.pauseMusic, expected);
        QCOMPARE(day.events.count("09:00:01 PlayMusic"), 1);
    } else {
        QVERIFY(day.pauseMusic.isEmpty());
        QVERIFY(!day.events.join('\n').contains("PlayMusic"));
        QCOMPARE(day.texts().size(), 1);
    }
}

void TimerSchedulerTest::musicDucking_data()
{
    QTest::addColumn<int>("smallWhenPlaying");
    QTest::newRow("lowered while speaking") << 1;
    QTest::newRow("left alone") << 0;
}

void TimerSchedulerTest::musicDucking()
{
    QFETCH(int, smallWhenPlaying);
    Day day(QTime(9, 0));
    AppSettings::instance().smallWhenPlaying = smallWhenPlaying;
    day.writeTimetable("<record title=\"a\" start=\"09:00\" end=\"3s\">早</record>\n");
    day.open();
    day.mode->Play();
    day.runUntil(QTime(9, 1));

    QCOMPARE(day.texts().size(), 3);
    QCOMPARE(day.events.filter(QRegularExpression("MusicSmaller$")).size(), smallWhenPlaying ? 3 : 0);
    QCOMPARE(day.events.filter(QRegularExpression("MusicNormal$")).size(), smallWhenPlaying ? 3 : 0);
    if (smallWhenPlaying) {
        // Lowered after the pause item, before the text itself.
        const int pause = day.events.indexOf("09:00:01 say 2000000 pause 900");
        QCOMPARE(day.events.mid(pause, 3),
                 (QStringList{"09:00:01 say 2000000 pause 900", "09:00:01 MusicSmaller",
                              "09:00:01 say 2000001 text report"}));
        QCOMPARE(day.events.mid(day.events.indexOf("09:00:05 report 2000001"), 2),
                 (QStringList{"09:00:05 report 2000001", "09:00:05 MusicNormal"}));
    }
}

// Clearing the box of a task that is running ends that task there and then:
// the row below starts only when its own start condition holds, and a price
// list the task started is stopped.
void TimerSchedulerTest::clearingTheBoxOfARunningTaskEndsIt_data()
{
    QTest::addColumn<QByteArray>("running");
    QTest::addColumn<QStringList>("afterClearing");
    QTest::addColumn<int>("endData");

    QTest::newRow("text task") << QByteArray("<record title=\"a\" start=\"09:00\" end=\"3s\">早</record>\n")
                               << QStringList{"09:00:05 report 2000001", "09:00:05 row 0 off"} << 30000;
    QTest::newRow("price task") << QByteArray(
                                       "<record title=\"PriceReport\" start=\"09:00\" end=\"12:00\"/>\n")
                                << QStringList{"09:00:05 row 0 off", "09:00:05 StopPriceMode"} << 0;
}

void TimerSchedulerTest::clearingTheBoxOfARunningTaskEndsIt()
{
    QFETCH(QByteArray, running);
    QFETCH(QStringList, afterClearing);
    QFETCH(int, endData);

    Day day(QTime(9, 0));
    day.writeTimetable(running + "<record title=\"b\" start=\"23:00\" end=\"1s\">晚</record>\n");
    day.open();
    day.mode->Play();
    day.runUntil(QTime(9, 0, 4));
    QVERIFY(day.scheduler->isTaskRunning());
    day.events.clear();

    day.clock.advance(1000);
    day.deliverReports();
    ViewCells::tick(day.table, 0, false); // the operator switches the running task off
    day.mode->TimerOut();
    day.runUntil(QTime(9, 5));

    QCOMPARE(day.eventsWithout("PlayMusic"), afterClearing);
    QVERIFY(!day.scheduler->isTaskRunning());
    QVERIFY(!day.scheduler->isPlayingPrice());
    QCOMPARE(day.scheduler->nextRow(), 1);
    QCOMPARE(day.endData(0), endData);
    QVERIFY(day.ticked(1));
}

void TimerSchedulerTest::tableChangesUnderTheScheduler()
{
    Day day(QTime(9, 0));
    day.writeTimetable("<record title=\"a\" start=\"09:00\" end=\"1s\">一</record>\n"
                       "<record title=\"b\" start=\"09:00\" end=\"2s\">二</record>\n"
                       "<record title=\"c\" start=\"23:00\" end=\"1s\">三</record>\n");
    day.open();
    ViewCells::tick(day.table, 0, false); // a waiting row switched off is passed over
    day.mode->Play();
    day.step();
    QCOMPARE(day.texts().size(), 1);
    QCOMPARE(day.texts()[0].content, QStringLiteral("二"));
    QCOMPARE(day.scheduler->runningRow(), 1);

    // The rows below go while the text is being spoken: its report counts
    // nowhere, and nothing else is played.
    ViewCells::setCurrent(day.table, 2, 1);
    day.mode->DelItem();
    ViewCells::setCurrent(day.table, 1, 1);
    day.mode->DelItem();
    QCOMPARE(ViewCells::rows(day.table), 1);
    day.clock.advance(4000);
    day.deliverReports();
    QVERIFY(day.scheduler->isReady());
    QCOMPARE(day.endData(0), 10000);
    for (int i = 0; i < 5; ++i)
        day.step();
    QCOMPARE(day.scheduler->runningRow(), -1);
    QCOMPARE(day.texts().size(), 1);

    // An empty table: the steps do nothing.
    ViewCells::setCurrent(day.table, 0, 1);
    day.mode->DelItem();
    day.items.clear();
    day.events.clear();
    day.runUntil(QTime(9, 1));
    QVERIFY(day.items.isEmpty());
    QVERIFY(day.events.isEmpty());
}

void TimerSchedulerTest::textRepeatedAllDayKeepsItsEndTime()
{
    // More than 9999 plays: the end cell must not turn into a play count.
    Day day(QTime(6, 0));
    day.speechMs = 1000;
    day.writeTimetable("<record title=\"欢迎\" start=\"06:00\" end=\"12:00\">欢迎光临</record>\n");
    day.open();
    day.mode->Play();
    day.runUntil(QTime(9, 30));
    QVERIFY2(day.texts().size() > 10000, qPrintable(QString::number(day.texts().size())));
    QCOMPARE(day.endData(0), 9999);
    QCOMPARE(ViewCells::text(day.table, 0, 3), QStringLiteral("12:00"));
    QVERIFY(day.ticked(0));
    QCOMPARE(day.scheduler->runningRow(), 0);
    day.mode->SaveFile();
    QVERIFY(readFile(day.where.dataDir() + "/timer.xml").contains("end=\"12:00\""));
}

namespace {
class NoRows : public TaskTable
{
public:
    int rowCount() const override { return 0; }
    bool isTaskEnabled(int) const override { return false; }
    void switchTaskOff(int) override {}
    TaskCells taskCells(int) const override { return {}; }
    void setEndData(int, int) override {}
    void showRunningTask(int) override {}
    void rearmTask(int) override {}
    void showMissedTask(int) override {}
};
} // namespace

void TimerSchedulerTest::speechIndexesStayInTheModesRange()
{
    NoRows rows;
    StopRequest stop;
    TimerScheduler scheduler(kBase, rows, stop);
    int lowest = INT_MAX;
    int highest = INT_MIN;
    int last = 0;
    QObject::connect(&scheduler, &TimerScheduler::OutAudio, &scheduler, [&](int index) {
        lowest = std::min(lowest, index);
        highest = std::max(highest, index);
        last = index;
    });
    // A long-running shop: more texts than the range holds.
    for (int i = 0; i < 0x01000000; ++i)
        scheduler.PlayText(QString());
    QCOMPARE(lowest, kBase);
    QCOMPARE(highest, 0x02FFFFFF);
    QCOMPARE(last, kBase); // the 16777216th text wraps back to the base
}

QTEST_MAIN(TimerSchedulerTest)
#include "test_timer_scheduler.moc"
