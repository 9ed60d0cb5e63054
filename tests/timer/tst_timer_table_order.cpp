// Editing the timetable while it runs: a task inserted ahead of the
// scheduler is played, rows move up and down with all they hold and the
// scheduler stays with its task, the editor offers no play count for a price
// task, and the status line says what comes next.

#include "common/Globals.h"
#include "core/AppSettings.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

#include <memory>

namespace {

QByteArray timetable(const QByteArray &records)
{
    return "<TimerRecords>\n" + records + "</TimerRecords>\n";
}

class Tab
{
public:
    explicit Tab(QTime start, const QByteArray &records) : clock(start)
    {
        AppSettings::instance().resetToDefaults();
        AppSettings::instance().musicStartType = 1;
        g_stopPlay = false;
        writeFile(where.dataDir() + "/timer.xml", timetable(records));
        mode = std::make_unique<TimerMode>(0x02000000);
        table = mode->findChild<QTableView *>("tableWidget");
        scheduler = mode->findChild<TimerScheduler *>();
        QObject::connect(mode.get(), &TimerMode::OutAudio, mode.get(),
                         [this](int index, int type, QString text) {
                             if (type != 0)
                                 return;
                             spoken << clock.timeOfDay().toString("hh:mm:ss ") + text;
                             due << QPair<uint32_t, int>{clock.tickCount() + 4000, index};
                         });
    }
    ~Tab() { AppSettings::instance().resetToDefaults(); }

    void runUntil(QTime until)
    {
        while (clock.timeOfDay() < until) {
            clock.advance(1000);
            while (!due.isEmpty() && int32_t(clock.tickCount() - due.first().first) >= 0)
                mode->ActionFinished(due.takeFirst().second);
            mode->TimerOut();
        }
    }

    QStringList titles() const
    {
        QStringList out;
        for (int row = 0; row < ViewCells::rows(table); ++row)
            out << ViewCells::text(table, row, 2);
        return out;
    }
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
        QCOMPARE(tab.spoken, (QStringList{"09:00:01 一", "09:00:06 二"}));
        QCOMPARE(tab.scheduler->currentIndex(), 2);

        // A notice for 10:05 goes in after the first row.
        ViewCells::setCurrent(tab.table, 0, 1);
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
        QCOMPARE(tab.titles(), (QStringList{"一", "插入", "二", "晚"}));
        QVERIFY(tab.enabled(1));
        tab.runUntil(QTime(10, 10));
        QCOMPARE(tab.spoken.last(), QStringLiteral("10:05:00 插入"));
        QVERIFY(!tab.enabled(1));
        // The evening task is still the next one, the done ones stay done.
        QVERIFY(tab.enabled(3));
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
        QCOMPARE(ViewCells::rows(tab.table), 2);
        QVERIFY(!tab.enabled(1));
        QCOMPARE(tab.table->model()->index(1, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("已错过"));
        tab.runUntil(QTime(15, 5));
        QVERIFY(tab.spoken.isEmpty());
        QVERIFY(tab.mode->statusText().contains(QStringLiteral("已错过：员工准备通知")));
    }

    void rowsMoveUpAndDownWithTheScheduler()
    {
        Tab tab(QTime(10, 0), "<record title=\"A\" start=\"11:00\" end=\"1s\">A</record>\n"
                              "<record title=\"B\" start=\"10:30\" end=\"1s\">B</record>\n"
                              "<record title=\"C\" start=\"12:00\" end=\"1s\">C</record>\n");
        tab.mode->Play();
        tab.runUntil(QTime(10, 1));
        QCOMPARE(tab.scheduler->currentIndex(), 0); // waiting on A
        ViewCells::tick(tab.table, 2, false);

        ViewCells::setCurrent(tab.table, 1, 1);
        tab.mode->MoveUp();
        QCOMPARE(tab.titles(), (QStringList{"B", "A", "C"}));
        QCOMPARE(ViewCells::currentRow(tab.table), 0);
        QCOMPARE(tab.scheduler->currentIndex(), 1); // still on A
        tab.mode->MoveUp();                         // already first: nothing moves
        QCOMPARE(tab.titles(), (QStringList{"B", "A", "C"}));

        ViewCells::setCurrent(tab.table, 1, 1);
        tab.mode->MoveDown();
        QCOMPARE(tab.titles(), (QStringList{"B", "C", "A"}));
        QCOMPARE(tab.scheduler->currentIndex(), 2);
        // The box went with its row.
        QVERIFY(!tab.enabled(1));
        QVERIFY(tab.enabled(2));
        tab.mode->MoveDown(); // already last
        QCOMPARE(tab.titles(), (QStringList{"B", "C", "A"}));

        tab.mode->SaveFile();
        const QByteArray file = readFile(tab.where.dataDir() + "/timer.xml");
        QVERIFY(file.indexOf("title=\"B\"") < file.indexOf("title=\"C\""));
        QVERIFY(file.indexOf("title=\"C\"") < file.indexOf("title=\"A\""));

        // The scheduler kept waiting on A, which plays at its time.
        tab.runUntil(QTime(11, 0, 1));
        QCOMPARE(tab.spoken, QStringList{"11:00:00 A"});
    }

    void priceTaskIsOfferedNoPlayCount()
    {
        EditTaskDialog editor;
        auto *count = editor.findChild<QRadioButton *>("radioButton_lastTaskExecTimes");
        auto *countField = editor.findChild<QLineEdit *>("lineEdit_lastTaskExecTimes");
        editor.show();
        count->click();
        QVERIFY(count->isVisible() && countField->isVisible());
        editor.findChild<QRadioButton *>("radioButton_playPrice")->click();
        QVERIFY(!count->isVisible());
        QVERIFY(!countField->isVisible());
        QVERIFY(editor.findChild<QRadioButton *>("radioButton_endTime")->isChecked());
        editor.findChild<QRadioButton *>("radioButton_playText")->click();
        QVERIFY(count->isVisible() && countField->isVisible());
    }

    void statusLineUnderTheTable()
    {
        Tab tab(QTime(14, 0), "<record title=\"开门迎客\" start=\"14:52\" end=\"1s\">开门</record>\n");
        auto *status = tab.mode->findChild<QLabel *>("label_status");
        QVERIFY(status);
        QCOMPARE(status->text(), QStringLiteral("定时播放未开启"));
        tab.mode->findChild<QPushButton *>("pushButton_play")->click();
        QCOMPARE(status->text(), QStringLiteral("下一项 14:52 开门迎客"));
        tab.runUntil(QTime(14, 52, 2));
        QCOMPARE(status->text(), QStringLiteral("正在播放：开门迎客"));
        tab.runUntil(QTime(14, 53));
        QCOMPARE(status->text(), QStringLiteral("今日任务已全部完成"));
    }
};

QTEST_MAIN(TimerTableOrderTest)
#include "tst_timer_table_order.moc"
