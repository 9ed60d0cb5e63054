// Editing the timetable while it runs: a task inserted ahead of the
// scheduler is played, rows move up and down with all they hold and the
// scheduler stays with its task, the editor offers no play count for a price
// task, and the status line says what comes next.

#include "core/AppSettings.h"
#include "modes/timer/ChainedStartDelegate.h"
#include "modes/timer/EditTaskDialog.h"
#include "modes/timer/TimerMode.h"
#include "modes/timer/TimerScheduler.h"

#include "support/FakeClock.h"
#include "support/ModalAnswerer.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

#include <algorithm>
#include <memory>

namespace {

// Wraps raw record elements in the root element, so each test writes only its rows.
QByteArray timetable(const QByteArray &records)
{
    return "<TimerRecords>\n" + records + "</TimerRecords>\n";
}

// A timer tab on a fake clock with a simulated speech worker. Each spoken text is logged with the
// second it was queued, and its row index is queued for ActionFinished 4 s later, so a task counts
// as playing for those 4 s.
class Tab
{
public:
    // Settings are reset and the timetable is written before TimerMode is built, so the
    // constructor loads these records and nothing left by an earlier test.
    explicit Tab(QTime start, const QByteArray &records) : clock(start)
    {
        AppSettings::instance().resetToDefaults();
        AppSettings::instance().musicStartType = 1;
        writeFile(where.dataDir() + "/timer.xml", timetable(records));
        mode = std::make_unique<TimerMode>(0x02000000);
        table = mode->findChild<QTableView *>("tableWidget");
        // The scheduler is looked up so nextRow can be read directly.
        scheduler = mode->findChild<TimerScheduler *>();
        QObject::connect(mode.get(), &TimerMode::OutAudio, mode.get(),
                         [this](int index, int type, QString text) {
                             // Only type 0 announcements are logged and timed.
                             if (type != 0)
                                 return;
                             spoken << clock.timeOfDay().toString("hh:mm:ss ") + text;
                             due << QPair<uint32_t, int>{clock.tickCount() + 4000, index};
                         });
    }
    ~Tab() { AppSettings::instance().resetToDefaults(); }

    // Each second advances the clock, reports every text whose 4 s are up, then calls TimerOut
    // whether or not the tab is playing. The loop compares time of day only, and every call here
    // stays within one day.
    void runUntil(QTime until)
    {
        while (clock.timeOfDay() < until) {
            clock.advance(1000);
            // The unsigned difference cast to int32_t stays correct across a tick-counter wrap.
            // With a report due at 0xFFFFFFF0 and the clock at 0x10, the difference is 0x20, which
            // is non-negative, so the report goes out.
            while (!due.isEmpty() && int32_t(clock.tickCount() - due.first().first) >= 0)
                mode->ActionFinished(due.takeFirst().second);
            mode->TimerOut();
        }
    }

    // Titles in model row order, which differs from the on-screen order when the view is sorted.
    QStringList titles() const
    {
        QStringList out;
        for (int row = 0; row < ViewCells::rows(table); ++row)
            out << ViewCells::text(table, row, 2);
        return out;
    }
    // Whether the row's enable box is ticked.
    bool enabled(int row) const { return ViewCells::ticked(table, row); }

    TestLocations where;
    FakeClock clock;
    std::unique_ptr<TimerMode> mode;
    QTableView *table = nullptr;
    TimerScheduler *scheduler = nullptr;
    QStringList spoken;
    QList<QPair<uint32_t, int>> due;
};

} // namespace

class TimerTableOrderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(ostrevan); }

    void taskInsertedAheadOfTheSchedulerIsPlayed()
    {
        // Both morning tasks are done; the scheduler waits on the evening one.
        Tab tab(QTime(9, 0), "<record title=\"一\" start=\"09:00\" end=\"1s\">一</record>\n"
                             "<record title=\"二\" start=\"09:00\" end=\"1s\">二</record>\n"
                             "<record title=\"晚\" start=\"23:00\" end=\"1s\">晚</record>\n");
        tab.mode->Play();
        tab.runUntil(QTime(10, 0));
        // The first tick after 09:00:00 plays 一 at 09:00:01. 二, due at the same moment, waits for
        // 一's report at 09:00:05.
        QCOMPARE(tab.spoken, (QStringList{"09:00:01 一", "09:00:05 二"}));
        // Row 2, the 23:00 task, is next.
        QCOMPARE(tab.scheduler->nextRow(), 2);

        // A notice for 10:05 goes in after the first row.
        ViewCells::setCurrent(tab.table, 0, 1);
        // InsertTask opens an EditTaskDialog. The answerer fills it with a single play at 10:05
        // and clicks yes.
        ModalAnswerer answerer;
        answerer.handle([](QWidget *w) {
            auto *editor = qobject_cast<EditTaskDialog *>(w);
            QVERIFY(editor);
            editor->SetStartTime(QTime(10, 5));
            editor->SetExecTimes(1);
            editor->SetTitle(QStringLiteral("插入"));
            editor->SetText(QStringLiteral("插入"));
            editor->findChild<QPushButton *>("pushButton_yes")->click();
        });
        tab.mode->InsertTask();
        // The new row lands directly below the current row 0.
        QCOMPARE(tab.titles(), (QStringList{"一", "插入", "二", "晚"}));
        QVERIFY(tab.enabled(1));
        tab.runUntil(QTime(10, 10));
        QCOMPARE(tab.spoken.last(), QStringLiteral("10:05:00 插入"));
        // A task set to play once is unticked after its play.
        QVERIFY(!tab.enabled(1));
        // The evening task is still the next one, the done ones stay done.
        QVERIFY(tab.enabled(3));
        // Three plays in all: neither 一 nor 二 is replayed.
        QCOMPARE(tab.spoken.size(), 3);
    }

    void insertedTaskAlreadyTooLateIsMissed()
    {
        Tab tab(QTime(15, 0), "<record title=\"晚\" start=\"23:00\" end=\"1s\">晚</record>\n");
        tab.mode->Play();
        tab.runUntil(QTime(15, 1));
        ViewCells::setCurrent(tab.table, 0, 1);
        ModalAnswerer answerer;
        answerer.handle([](QWidget *w) {
            auto *editor = qobject_cast<EditTaskDialog *>(w);
            editor->SetStartTime(QTime(14, 0));
            editor->SetExecTimes(1);
            editor->findChild<QPushButton *>("pushButton_yes")->click();
        });
        tab.mode->InsertTask();
        // The 14:00 task goes in at 15:01, already past. It arrives unticked with the 已错过 tooltip,
        // and the run below speaks nothing.
        QCOMPARE(ViewCells::rows(tab.table), 2);
        QVERIFY(!tab.enabled(1));
        QCOMPARE(tab.table->model()->index(1, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("已错过"));
        tab.runUntil(QTime(15, 5));
        QVERIFY(tab.spoken.isEmpty());
        // No title is set in the editor, so the name expected here is the one the editor holds
        // when none is given.
        QVERIFY(tab.mode->statusText().contains(QStringLiteral("已错过：员工准备通知")));
    }

    void rowsMoveUpAndDownWithTheScheduler()
    {
        Tab tab(QTime(10, 0), "<record title=\"A\" start=\"11:00\" end=\"1s\">A</record>\n"
                              "<record title=\"B\" start=\"10:30\" end=\"1s\">B</record>\n"
                              "<record title=\"C\" start=\"12:00\" end=\"1s\">C</record>\n");
        tab.mode->Play();
        tab.runUntil(QTime(10, 1));
        QCOMPARE(tab.scheduler->nextRow(), 1); // B, at 10:30, below A
        // C is unticked now, so the moves below can show that its box travels with its row.
        ViewCells::tick(tab.table, 2, false);

        ViewCells::setCurrent(tab.table, 1, 1);
        tab.mode->MoveUp();
        QCOMPARE(tab.titles(), (QStringList{"B", "A", "C"}));
        QCOMPARE(ViewCells::currentRow(tab.table), 0);
        QCOMPARE(tab.scheduler->nextRow(), 0); // B went with its row
        tab.mode->MoveUp();                    // already first: nothing moves
        QCOMPARE(tab.titles(), (QStringList{"B", "A", "C"}));

        ViewCells::setCurrent(tab.table, 1, 1);
        // Row 1 is A. Moving it down swaps it with C, and nextRow stays 0 because B did not move.
        tab.mode->MoveDown();
        QCOMPARE(tab.titles(), (QStringList{"B", "C", "A"}));
        QCOMPARE(tab.scheduler->nextRow(), 0);
        // The box went with its row.
        QVERIFY(!tab.enabled(1));
        QVERIFY(tab.enabled(2));
        tab.mode->MoveDown(); // already last
        QCOMPARE(tab.titles(), (QStringList{"B", "C", "A"}));

        // The saved file must follow the new row order: B, C, A.
        tab.mode->SaveFile();
        const QByteArray file = readFile(tab.where.dataDir() + "/timer.xml");
        QVERIFY(file.indexOf("title=\"B\"") < file.indexOf("title=\"C\""));
        QVERIFY(file.indexOf("title=\"C\"") < file.indexOf("title=\"A\""));

        // Each plays at its time, wherever its row stands; C is switched off.
        tab.runUntil(QTime(12, 0, 1));
        // C is unticked, so nothing is heard at 12:00.
        QCOMPARE(tab.spoken, (QStringList{"10:30:00 B", "11:00:00 A"}));
    }

    void priceTaskIsOfferedNoPlayCount()
    {
        // A bare dialog, shown so that isVisible reflects each widget's own state.
        EditTaskDialog editor;
        auto *count = editor.findChild<QRadioButton *>("radioButton_lastTaskExecTimes");
        auto *countField = editor.findChild<QLineEdit *>("lineEdit_lastTaskExecTimes");
        editor.show();
        count->click();
        QVERIFY(count->isVisible() && countField->isVisible());
        // Choosing the price task hides the play-count option and checks the end-time option.
        // Choosing text again brings the count back.
        editor.findChild<QRadioButton *>("radioButton_playPrice")->click();
        QVERIFY(!count->isVisible());
        QVERIFY(!countField->isVisible());
        QVERIFY(editor.findChild<QRadioButton *>("radioButton_endTime")->isChecked());
        editor.findChild<QRadioButton *>("radioButton_playText")->click();
        QVERIFY(count->isVisible() && countField->isVisible());
    }

    // What the next task is follows every change of the table at once.
    void statusLineFollowsTheTable()
    {
        // The 12:28 task sits below the 22:00 one, so the next task must come from the times, not
        // from row order.
        Tab tab(QTime(12, 20), "<record title=\"下班通知\" start=\"22:00\" end=\"1s\">下班</record>\n"
                               "<record title=\"午休\" start=\"12:28\" end=\"1s\">午休</record>\n");
        auto *status = tab.mode->findChild<QLabel *>("label_status");
        tab.mode->Play();
        // Each check is a plain QCOMPARE, so the label must already be updated when each call
        // returns.
        QCOMPARE(status->text(), QStringLiteral("下一项 12:28 午休"));
        ViewCells::setCurrent(tab.table, 1, 1);
        tab.mode->MoveUp();
        QCOMPARE(status->text(), QStringLiteral("下一项 12:28 午休"));
        ViewCells::setCurrent(tab.table, 0, 1);
        // After the move up, row 0 is 午休. Deleting it makes 下班通知 next, and undoDelete brings 午休
        // back as next.
        tab.mode->DelItem();
        QCOMPARE(status->text(), QStringLiteral("下一项 22:00 下班通知"));
        tab.mode->undoDelete();
        QCOMPARE(status->text(), QStringLiteral("下一项 12:28 午休"));
        ViewCells::setCurrent(tab.table, 0, 1);
        ModalAnswerer answerer;
        answerer.handle([](QWidget *w) {
            auto *editor = qobject_cast<EditTaskDialog *>(w);
            editor->SetStartTime(QTime(12, 25));
            editor->SetExecTimes(1);
            editor->SetTitle(QStringLiteral("插入"));
            editor->SetText(QStringLiteral("插入"));
            editor->findChild<QPushButton *>("pushButton_yes")->click();
        });
        // A 12:25 task inserted after row 0 becomes next at once.
        tab.mode->InsertTask();
        QCOMPARE(status->text(), QStringLiteral("下一项 12:25 插入"));
        tab.runUntil(QTime(12, 29));
        // Both tasks play at their times, and then only the evening task is left.
        QCOMPARE(tab.spoken, (QStringList{"12:25:00 插入", "12:28:00 午休"}));
        QCOMPARE(status->text(), QStringLiteral("下一项 22:00 下班通知"));
    }

    // Shown by start time, a chained task under the row it follows; a click
    // on the header shows the table's own order, which the file keeps.
    void viewSortedByStartTime()
    {
        // 跟 has a delay instead of a clock start. In the file it follows 午, so in the time sort it
        // is shown under 午.
        Tab tab(QTime(9, 0), "<record title=\"晚\" start=\"22:00\" end=\"1s\">晚</record>\n"
                             "<record title=\"午\" start=\"12:00\" end=\"1s\">午</record>\n"
                             "<record title=\"跟\" start=\"5s\" end=\"1s\">跟</record>\n"
                             "<record title=\"早\" start=\"08:00\" end=\"1s\">早</record>\n");
        // verticalHeader()->logicalIndex maps each on-screen place to its model row, which gives
        // the order the operator sees.
        const auto shown = [&tab] {
            QStringList out;
            QHeaderView *rows = tab.table->verticalHeader();
            for (int place = 0; place < ViewCells::rows(tab.table); ++place)
                out << ViewCells::text(tab.table, rows->logicalIndex(place), 2);
            return out;
        };
        QVERIFY(tab.mode->isSortedByStartTime());
        QCOMPARE(shown(), (QStringList{"早", "午", "跟", "晚"}));
        QCOMPARE(tab.titles(), (QStringList{"晚", "午", "跟", "早"}));
        // The delegate draws a chained start with a ↳ prefix, and draws a clock start as stored.
        QCOMPARE(ChainedStartDelegate::shownText(tab.table->model()->index(2, 1)),
                 QStringLiteral("↳ 延时5秒"));
        QCOMPARE(ChainedStartDelegate::shownText(tab.table->model()->index(1, 1)), QStringLiteral("12:00"));
        // The cell itself keeps its text.
        QCOMPARE(ViewCells::text(tab.table, 2, 1), QStringLiteral("延时5秒"));

        QHeaderView *header = tab.table->horizontalHeader();
        // A click on the column 1 header turns the time sort off and shows model order, and a
        // click on column 2 turns it back on. Each click lands 5 px into its section, at mid
        // height.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        QVERIFY(!tab.mode->isSortedByStartTime());
        QCOMPARE(shown(), (QStringList{"晚", "午", "跟", "早"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
        QVERIFY(tab.mode->isSortedByStartTime());
        QCOMPARE(shown(), (QStringList{"早", "午", "跟", "晚"}));

        // A new task takes its place by time; the file keeps the table's order.
        ViewCells::setCurrent(tab.table, 3, 1);
        ModalAnswerer answerer;
        answerer.handle([](QWidget *w) {
            auto *editor = qobject_cast<EditTaskDialog *>(w);
            editor->SetStartTime(QTime(10, 0));
            editor->SetExecTimes(1);
            editor->SetTitle(QStringLiteral("十点"));
            editor->SetText(QStringLiteral("十点"));
            editor->findChild<QPushButton *>("pushButton_yes")->click();
        });
        // Inserted after 早 (row 3), the 10:00 task is last in model order but is shown by its
        // time, between 早 and 午.
        tab.mode->InsertTask();
        QCOMPARE(shown(), (QStringList{"早", "十点", "午", "跟", "晚"}));
        tab.mode->SaveFile();
        const QByteArray file = readFile(tab.where.dataDir() + "/timer.xml");
        // Every title must be in the saved file with ascending offsets, so the file follows model
        // order, not the sorted view.
        QList<qsizetype> inFile;
        for (const char *title : {"晚", "午", "跟", "早", "十点"})
            inFile << file.indexOf(QByteArray("title=\"") + title + '"');
        QVERIFY(!inFile.contains(-1));
        QVERIFY(std::is_sorted(inFile.begin(), inFile.end()));

        // 上移 works in the table's order, and shows it.
        ViewCells::setCurrent(tab.table, 3, 1);
        // Row 3 is 早. Moving it up swaps it with 跟 in model order and turns the sort off, so the
        // screen shows model order.
        tab.mode->MoveUp();
        QVERIFY(!tab.mode->isSortedByStartTime());
        QCOMPARE(shown(), (QStringList{"晚", "午", "早", "跟", "十点"}));
        // Now 跟 follows 早.
        tab.mode->setSortedByStartTime(true);
        // With 早 now the row above it, 跟 is shown right after 早 in the time sort.
        QCOMPARE(shown(), (QStringList{"早", "跟", "十点", "午", "晚"}));
    }

    void statusLineUnderTheTable()
    {
        // One task at 14:52, and the tab is built at 14:00 without playing.
        Tab tab(QTime(14, 0), "<record title=\"开门迎客\" start=\"14:52\" end=\"1s\">开门</record>\n");
        auto *status = tab.mode->findChild<QLabel *>("label_status");
        QVERIFY(status);
        QCOMPARE(status->text(), QStringLiteral("定时播放未开启"));
        tab.mode->findChild<QPushButton *>("pushButton_play")->click();
        QCOMPARE(status->text(), QStringLiteral("下一项 14:52 开门迎客"));
        tab.runUntil(QTime(14, 52, 2));
        // At 14:52:02 the text queued at 14:52:00 is still within its 4 s, so the task counts as
        // playing.
        QCOMPARE(status->text(), QStringLiteral("正在播放：开门迎客"));
        tab.runUntil(QTime(14, 53));
        // By 14:53 its report is in, and nothing else is left today.
        QCOMPARE(status->text(), QStringLiteral("今日任务已全部完成"));
    }
};

QTEST_MAIN(TimerTableOrderTest)
#include "tst_timer_table_order.moc"
