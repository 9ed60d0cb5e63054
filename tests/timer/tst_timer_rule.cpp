// The timetable's rule, on the timer tab as the operator uses it: a task with
// a clock start plays at its time every day wherever its row stands, a task
// "after the last task" follows the row above it, moving, inserting and
// deleting rows never costs a task its day, a restart neither replays nor
// drops what today has played, and a late start keeps its grace.
//
// Each case is a timetable, a start, a script of what the operator does and
// when, and what is heard; the fake clock ticks every second of it.

#include "core/AppSettings.h"
#include "modes/timer/EditTaskDialog.h"
#include "modes/timer/TimerMode.h"
#include "modes/timer/TimerScheduler.h"

#include "support/FakeClock.h"
#include "support/ModalAnswerer.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"

#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

QByteArray timetable(const QStringList &records)
{
    QByteArray out = "<TimerRecords>\n";
    for (const QString &r : records) {
        // "title start end": the text spoken is the title.
        const QStringList f = r.split(' ');
        if (f[0] == "PriceReport")
            out += QString("    <record title=\"PriceReport\" start=\"%1\" end=\"%2\"/>\n")
                       .arg(f[1], f[2])
                       .toUtf8();
        else
            out += QString("    <record title=\"%1\" start=\"%2\" end=\"%3\">%1</record>\n")
                       .arg(f[0], f[1], f[2])
                       .toUtf8();
    }
    return out + "</TimerRecords>\n";
}

// The timer tab of a shop on a fake clock, with a stand-in for the speech
// worker that reports every text 4 s after it was queued.
class Shop
{
public:
    Shop(QDate date, QTime start) : clock(start, 1000000), m_firstDay(date)
    {
        clock.setDate(date);
        AppSettings::instance().resetToDefaults();
        AppSettings::instance().musicStartType = 1;
    }
    ~Shop() { AppSettings::instance().resetToDefaults(); }

    // What the program does at start-up with the timetable left on.
    void start()
    {
        due.clear();
        noted.clear();
        mode = std::make_unique<TimerMode>(0x02000000);
        table = mode->findChild<QTableView *>("tableWidget");
        QObject::connect(mode.get(), &TimerMode::OutAudio, mode.get(),
                         [this](int index, int type, QString text) {
                             if (type != 0)
                                 return;
                             event("say " + text);
                             due << QPair<uint32_t, int>{clock.tickCount() + 4000, index};
                         });
        QObject::connect(mode.get(), &TimerMode::StartPriceMode, mode.get(), [this] { event("price on"); });
        QObject::connect(mode.get(), &TimerMode::StopPriceMode, mode.get(), [this] {
            if (mode->playState() == PlayState::Playing)
                event("price off");
        });
        mode->Play();
        noteMissed();
    }

    int rowOf(const QString &title) const
    {
        for (int row = 0; row < ViewCells::rows(table); ++row)
            if (ViewCells::text(table, row, 2) == title)
                return row;
        return -1;
    }

    // "up 早" / "down 早" / "delete 早" / "restart" / "insert 早 10:06 新" (a
    // clock task 新 after 早, played once) / "stop" / "go".
    void act(const QString &command)
    {
        const QStringList f = command.split(' ');
        if (f[0] == "restart") {
            mode.reset();
            start();
        } else if (f[0] == "stop") {
            mode->Pause();
        } else if (f[0] == "go") {
            mode->Play();
        } else if (f[0] == "insert") {
            ViewCells::setCurrent(table, rowOf(f[1]), 1);
            ModalAnswerer answerer;
            const QTime at = QTime::fromString(f[2], "hh:mm");
            const QString title = f[3];
            answerer.handle([at, title](QWidget *w) {
                auto *editor = qobject_cast<EditTaskDialog *>(w);
                QVERIFY(editor);
                editor->SetStartTime(at);
                editor->SetExecTimes(1);
                editor->SetTitle(title);
                editor->SetText(title);
                editor->findChild<QPushButton *>("pushButton_yes")->click();
            });
            mode->InsertTask();
        } else {
            const int row = rowOf(f[1]);
            QVERIFY2(row >= 0, qPrintable(command));
            ViewCells::setCurrent(table, row, 1);
            if (f[0] == "up")
                mode->MoveUp();
            else if (f[0] == "down")
                mode->MoveDown();
            else if (f[0] == "delete")
                mode->DelItem();
            else
                QFAIL(qPrintable("unknown command " + command));
        }
    }

    // Every second until `until`: due reports, the operator's actions of
    // that second, then the timetable's tick.
    void runUntil(QDateTime until, const QMap<QTime, QString> &script)
    {
        while (Clock::localNow() < until) {
            clock.advance(1000);
            while (!due.isEmpty() && int32_t(clock.tickCount() - due.first().first) >= 0)
                mode->ActionFinished(due.takeFirst().second);
            if (clock.today() == m_firstDay && script.contains(clock.timeOfDay()))
                act(script.value(clock.timeOfDay()));
            if (mode->playState() == PlayState::Playing)
                mode->TimerOut();
            noteMissed();
        }
    }

    void noteMissed()
    {
        for (int row = 0; row < ViewCells::rows(table); ++row) {
            const QString title = ViewCells::text(table, row, 2);
            const bool missed =
                table->model()->index(row, 1).data(Qt::ToolTipRole).toString() == QStringLiteral("已错过");
            if (missed && !noted.contains(title))
                event("missed " + title);
            if (missed)
                noted.insert(title);
            else
                noted.remove(title);
        }
    }

    void event(const QString &what)
    {
        const qint64 day = m_firstDay.daysTo(clock.today());
        events << (day ? QString("+%1 ").arg(day) : QString()) + clock.timeOfDay().toString("hh:mm:ss ") +
                      what;
    }

    TestLocations where;
    FakeClock clock;
    std::unique_ptr<TimerMode> mode;
    QTableView *table = nullptr;
    QList<QPair<uint32_t, int>> due;
    QSet<QString> noted;
    QStringList events;

private:
    QDate m_firstDay;
};

} // namespace

class TimerRuleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(ostrevan); }
    void rule_data();
    void rule();
};

void TimerRuleTest::rule_data()
{
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QTime>("start");
    QTest::addColumn<int>("days"); // run until this many days later, at the start's time
    QTest::addColumn<QTime>("until");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("heard");

    // The evening notice above the lunch offer: each at its time.
    QTest::newRow("rows out of order")
        << QStringList{"下班通知 22:00 1s", "午间特价 14:00 1s"} << QTime(13, 50) << 0 << QTime(22, 1)
        << QStringList{} << QStringList{"14:00:00 say 午间特价", "22:00:00 say 下班通知"};
    QTest::newRow("same moment: the table order")
        << QStringList{"乙 10:00 2s", "甲 10:00 1s"} << QTime(9, 59) << 0 << QTime(10, 1) << QStringList{}
        << QStringList{"10:00:00 say 乙", "10:00:04 say 乙", "10:00:08 say 甲"};
    // Moves, a delete of a task already played, an insert: nobody loses a day.
    QTest::newRow("moved while waiting")
        << QStringList{"甲 10:00 1s", "乙 10:05 1s", "丙 10:10 1s"} << QTime(9, 50) << 0 << QTime(10, 11)
        << QStringList{"10:02:00 up 丙", "10:02:01 up 丙", "10:03:00 delete 甲",
                       "10:04:00 insert 丙 10:06 丁", "10:04:30 down 丙"}
        << QStringList{"10:00:00 say 甲", "10:05:00 say 乙", "10:06:00 say 丁", "10:10:00 say 丙"};
    // The 12:28 row below the evening notice plays at 12:28; moved up at
    // 12:29, it is not played again.
    QTest::newRow("moved after it played")
        << QStringList{"下班通知 22:00 1s", "午休 12:28 1s"} << QTime(12, 20) << 0 << QTime(12, 31)
        << QStringList{"12:29:00 up 午休"} << QStringList{"12:28:00 say 午休"};
    // The default day: the price list 5 s after the opening notice, and a
    // notice 10 s after the price list.
    QTest::newRow("chained rows") << QStringList{"开门 07:55 2s", "PriceReport 5s 12:00", "打烊 10s 2s"}
                                  << QTime(7, 50) << 0 << QTime(12, 5) << QStringList{}
                                  << QStringList{"07:55:00 say 开门", "07:55:04 say 开门",
                                                 "07:55:13 price on", "12:01:00 price off",
                                                 "12:01:10 say 打烊", "12:01:14 say 打烊"};
    // A chained row moved under another task follows its new row above.
    QTest::newRow("chained row moved")
        << QStringList{"甲 09:00 1s", "跟 5s 1s", "乙 10:00 1s"} << QTime(8, 59) << 0 << QTime(10, 1)
        << QStringList{"09:00:02 down 跟"}
        << QStringList{"09:00:00 say 甲", "10:00:00 say 乙", "10:00:09 say 跟"};
    // A task due inside the price list's window cuts in; the list goes on.
    QTest::newRow("notice inside the price list")
        << QStringList{"PriceReport 09:00 10:00", "整点 09:30 1s"} << QTime(8, 59) << 0 << QTime(10, 2)
        << QStringList{}
        << QStringList{"09:00:00 price on", "09:30:00 price off", "09:30:00 say 整点", "09:30:04 price on",
                       "10:01:00 price off"};
    // Late starts: inside the grace the task plays at once, outside it is
    // missed, and so is the chained task behind it; a task with an end time
    // ahead joins in progress.
    QTest::newRow("late inside the grace")
        << QStringList{"开门 14:52 2s", "跟 5s 1s"} << QTime(15, 2) << 0 << QTime(15, 3) << QStringList{}
        << QStringList{"15:02:01 say 开门", "15:02:05 say 开门", "15:02:14 say 跟"};
    QTest::newRow("late outside the grace, the chained task inside")
        << QStringList{"开门 14:52 2s", "跟 5s 1s", "PriceReport 15:00 16:00"} << QTime(15, 2, 1) << 0
        << QTime(15, 3) << QStringList{}
        << QStringList{"15:02:01 missed 开门", "15:02:02 say 跟", "15:02:06 price on"};
    QTest::newRow("late outside the grace, the chained task too")
        << QStringList{"开门 14:52 2s", "跟 5s 1s", "PriceReport 15:00 16:00"} << QTime(15, 3) << 0
        << QTime(15, 4) << QStringList{}
        << QStringList{"15:03:00 missed 开门", "15:03:00 missed 跟", "15:03:01 price on"};
    // Restarts with today's plays remembered: before the task it plays at its
    // time; after it, it is neither played again nor called missed.
    QTest::newRow("restart before the task")
        << QStringList{"午间 12:05 1s"} << QTime(12, 0) << 0 << QTime(12, 30)
        << QStringList{"12:03:00 restart"} << QStringList{"12:05:00 say 午间"};
    QTest::newRow("restarts after the task")
        << QStringList{"午间 12:05 1s", "晚安 22:00 1s"} << QTime(12, 0) << 0 << QTime(12, 30)
        << QStringList{"12:08:00 restart", "12:20:00 restart"} << QStringList{"12:05:00 say 午间"};
    // Cut by a restart between its plays: the plays still owed, no more.
    QTest::newRow("restart between the plays")
        << QStringList{"午间 12:05 3s"} << QTime(12, 0) << 0 << QTime(12, 30)
        << QStringList{"12:05:05 restart"}
        << QStringList{"12:05:00 say 午间", "12:05:04 say 午间", "12:05:05 say 午间", "12:05:09 say 午间"};
    // The price list that followed the opening notice goes on after a restart.
    QTest::newRow("restart during the chained price list")
        << QStringList{"开门 07:55 1s", "PriceReport 5s 12:00"} << QTime(7, 54) << 0 << QTime(12, 2)
        << QStringList{"10:00:00 restart"}
        << QStringList{"07:55:00 say 开门", "07:55:09 price on", "10:00:00 price on", "12:01:00 price off"};
    // 停止 and 开启 again: what was played stays played.
    QTest::newRow("stopped and started again")
        << QStringList{"午间 12:05 1s", "下午 12:40 1s"} << QTime(12, 0) << 0 << QTime(12, 41)
        << QStringList{"12:06:00 stop", "12:30:00 go"}
        << QStringList{"12:05:00 say 午间", "12:40:00 say 下午"};
    // 23:59 then 00:00, switched on at 23:59:30: the 00:00 task of the first
    // day is long past, and from then on it plays at every midnight.
    QStringList week{"23:59:30 missed 零点", "23:59:31 say 晚"};
    for (int day = 1; day <= 7; ++day) {
        week << QString("+%1 00:00:00 say 零点").arg(day);
        if (day < 7)
            week << QString("+%1 23:59:00 say 晚").arg(day);
    }
    QTest::newRow("23:59 and 00:00 over a week")
        << QStringList{"晚 23:59 1s", "零点 00:00 1s"} << QTime(23, 59, 30) << 7 << QTime(0, 1)
        << QStringList{} << week;
    QTest::newRow("00:00 above 23:59 over a week")
        << QStringList{"零点 00:00 1s", "晚 23:59 1s"} << QTime(23, 59, 30) << 7 << QTime(0, 1)
        << QStringList{} << week;
}

void TimerRuleTest::rule()
{
    QFETCH(QStringList, records);
    QFETCH(QTime, start);
    QFETCH(int, days);
    QFETCH(QTime, until);
    QFETCH(QStringList, script);
    QFETCH(QStringList, heard);

    Shop shop(FakeClock::kStartDate, start);
    writeFile(shop.where.dataDir() + "/timer.xml", timetable(records));
    QMap<QTime, QString> actions;
    for (const QString &line : script)
        actions.insert(QTime::fromString(line.section(' ', 0, 0), "hh:mm:ss"), line.section(' ', 1));
    shop.start();
    shop.runUntil(QDateTime(FakeClock::kStartDate.addDays(days), until), actions);
    QCOMPARE(shop.events, heard);
}

QTEST_MAIN(TimerRuleTest)
#include "tst_timer_rule.moc"
