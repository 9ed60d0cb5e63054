// The timetable inside the real main window: the day's lists applied at
// start-up and at midnight, the timetable remembered on across restarts, and
// the question before the window closes while it runs.
#include "AppDriver.h"

#include "app/Ostrevan.h"
#include "core/AppSettings.h"
#include "core/Mode.h"
#include "modes/price/PriceMode.h"
#include "modes/text/SimplePlay.h"
#include "modes/timer/TimerMode.h"
#include "settings/PlanStore.h"
#include "settings/Settings.h"
#include "support/FakeClock.h"
#include "support/ModalAnswerer.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>

using namespace AppDriver;

namespace {

QString firstTaskTitle(Ostrevan &w)
{
    auto *table = timerTab(w)->findChild<QTableView *>(QStringLiteral("tableWidget"));
    return ViewCells::rows(table) > 0 ? ViewCells::text(table, 0, 2) : QString();
}

// A weekday and a weekend timetable, saved as plans, and a calendar that
// uses them.
void writeWeekCalendar(const TestLocations &where)
{
    QVERIFY(QDir().mkpath(PlanStore::planDir()));
    writeFile(PlanStore::planFile("平日定时"), "<TimerRecords>\n    <record title=\"平日\" start=\"08:00\" "
                                               "end=\"1s\">平日</record>\n</TimerRecords>\n");
    writeFile(PlanStore::planFile("周末定时"), "<TimerRecords>\n    <record title=\"周末\" start=\"09:00\" "
                                               "end=\"1s\">周末</record>\n</TimerRecords>\n");
    QVERIFY(PlanStore::save(
        {{"平日定时", Modes::planTypeName(Mode::Timer)}, {"周末定时", Modes::planTypeName(Mode::Timer)}}));
    QByteArray calendar = "<Calendar>\n"
                          "    <daySet name=\"平日\" text=\"\" price=\"\" timer=\"平日定时\"/>\n"
                          "    <daySet name=\"周末\" text=\"\" price=\"\" timer=\"周末定时\"/>\n";
    for (int day = 1; day <= 7; ++day)
        calendar += QString("    <weekday day=\"%1\" daySet=\"%2\"/>\n")
                        .arg(day)
                        .arg(day >= 6 ? "周末" : "平日")
                        .toUtf8();
    writeFile(where.dataDir() + "/Calendar.xml", calendar + "</Calendar>\n");
}

} // namespace

class AppTimetableTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(ostrevan); }
    void init() { AppSettings::instance().resetToDefaults(); }
    void cleanup() { takeNotices(); }

    void dayListsAtStartUpAndAtMidnight();
    void restoreAndTodaysEditsSurviveRestartsWithADaySet();
    void planOfTheDayThatIsGoneShowsInTheWindow();
    void timetableLeftOnComesBackOn();
    void closingAsksWhileTheTimetableRuns();
};

void AppTimetableTest::dayListsAtStartUpAndAtMidnight()
{
    TestLocations where;
    // Friday 2025-06-06, a minute before midnight; the timetable is off.
    FakeClock clock(QTime(23, 59));
    clock.setDate(QDate(2025, 6, 6));
    writeWeekCalendar(where);
    Ostrevan w;
    QCOMPARE(firstTaskTitle(w), QStringLiteral("平日"));
    QVERIFY(readFile(where.dataDir() + "/timer.xml").contains("title=\"平日\""));
    QCOMPARE(timerTab(w)->playState(), PlayState::Stopped);

    // Saturday begins; the main window notices it even with the timetable off.
    clock.advance(61 * 1000);
    QTRY_COMPARE(firstTaskTitle(w), QStringLiteral("周末"));
    QVERIFY(readFile(where.dataDir() + "/timer.xml").contains("title=\"周末\""));
    QCOMPARE(timerTab(w)->playState(), PlayState::Stopped);
}

void AppTimetableTest::restoreAndTodaysEditsSurviveRestartsWithADaySet()
{
    TestLocations where;
    // Wednesday 2025-06-04, 10:00; the weekday list is applied at the first start.
    FakeClock clock(QTime(10, 0));
    clock.setDate(QDate(2025, 6, 4));
    writeWeekCalendar(where);
    ModalAnswerer answerer;
    const QString timerFile = where.dataDir() + "/timer.xml";
    {
        Ostrevan w;
        QCOMPARE(firstTaskTitle(w), QStringLiteral("平日"));
        // The operator's own timetable of the day, then a backup of it.
        writeFile(where.dataDir() + "/mine.xml", "<TimerRecords>\n    <record title=\"备份\" start=\"11:00\" "
                                                 "end=\"1s\">备份</record>\n</TimerRecords>\n");
        timerTab(w)->LoadFile(where.dataDir() + "/mine.xml");
        for (QObject *tab : {static_cast<QObject *>(textTab(w)), static_cast<QObject *>(priceTab(w)),
                             static_cast<QObject *>(timerTab(w))})
            QVERIFY(QMetaObject::invokeMethod(tab, "SaveFile"));
        answerer.answer("确定");
        click(settingsTab(w), "pushButton_backup");
        QCOMPARE(answerer.texts.last(), QStringLiteral(" 数据备份成功!"));
    }
    // Restarted the same day: the edit of the day stays.
    {
        Ostrevan w;
        QCOMPARE(firstTaskTitle(w), QStringLiteral("备份"));
        // Another list, then the backup restored.
        answerer.answer("是");
        timerTab(w)->DelAll();
        timerTab(w)->SaveFile();
        settingsTab(w)->setRestarter([] { return true; });
        answerer.answer("是");
        answerer.answer("确定");
        click(settingsTab(w), "pushButton_restore");
        QCOMPARE(answerer.texts.last(), QStringLiteral("数据还原成功，软件将自动重启！"));
    }
    // The restart that the restore makes, and one after it, keep the
    // restored list; the day set's plan comes back at the next midnight.
    clock.advance(60 * 1000);
    {
        Ostrevan w;
        QCOMPARE(firstTaskTitle(w), QStringLiteral("备份"));
    }
    clock.advance(60 * 1000);
    Ostrevan w;
    QCOMPARE(firstTaskTitle(w), QStringLiteral("备份"));
    QVERIFY(readFile(timerFile).contains("title=\"备份\""));
    clock.setTimeOfDay(QTime(23, 59, 59));
    clock.advance(2000);
    QTRY_COMPARE(firstTaskTitle(w), QStringLiteral("平日"));
    QCOMPARE(answerer.pending(), 0);
}

void AppTimetableTest::planOfTheDayThatIsGoneShowsInTheWindow()
{
    TestLocations where;
    FakeClock clock(QTime(10, 0));
    clock.setDate(QDate(2025, 6, 4));
    writeWeekCalendar(where);
    QVERIFY(QFile::remove(PlanStore::planFile("平日定时")));
    Ostrevan w;
    auto *notice = w.findChild<QLabel *>("label_speechNotice");
    QVERIFY(notice);
    QVERIFY2(
        notice->text().contains(QStringLiteral("日程方案‘平日’的定时模式预案‘平日定时’的文件不存在或已损坏")),
        qPrintable(notice->text()));
    QVERIFY(!w.statusBar()->isHidden());

    // The plan saved again and applied from the dialog: the notice goes.
    writeFile(PlanStore::planFile("平日定时"), "<TimerRecords>\n    <record title=\"平日\" start=\"08:00\" "
                                               "end=\"1s\">平日</record>\n</TimerRecords>\n");
    ModalAnswerer answerer;
    answerer.handle([](QWidget *dialog) {
        ModalAnswerer inner;
        inner.answer(QStringLiteral("是"));
        dialog->findChild<QPushButton *>("pushButton_applyToday")->click();
        QVERIFY(dialog->findChild<QLabel *>("label_applied")
                    ->text()
                    .endsWith(QStringLiteral("今天已于 10:00 应用")));
        qobject_cast<QDialog *>(dialog)->reject();
    });
    click(settingsTab(w), "pushButton_calendar");
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(notice->text().isEmpty());
    QVERIFY(w.statusBar()->isHidden());
    QCOMPARE(firstTaskTitle(w), QStringLiteral("平日"));
}

void AppTimetableTest::timetableLeftOnComesBackOn()
{
    TestLocations where;
    FakeClock clock(QTime(10, 0));
    const QString settings = where.programDir() + "/settings.xml";
    {
        Ostrevan w;
        QCOMPARE(timerTab(w)->playState(), PlayState::Stopped);
        click(timerTab(w), "pushButton_play");
        QVERIFY(readFile(settings).contains(" timerOn=\"1\""));
    }
    {
        AppSettings::instance().resetToDefaults();
        Ostrevan w;
        QCOMPARE(timerTab(w)->playState(), PlayState::Playing);
        QVERIFY(!timerTab(w)->findChild<QLabel *>("label_status")->text().isEmpty());
        click(timerTab(w), "pushButton_pause");
        QVERIFY(!readFile(settings).contains("timerOn"));
    }
    AppSettings::instance().resetToDefaults();
    Ostrevan w;
    QCOMPARE(timerTab(w)->playState(), PlayState::Stopped);
    w.startTimetable(); // what --start-timer does
    QCOMPARE(timerTab(w)->playState(), PlayState::Playing);
}

void AppTimetableTest::closingAsksWhileTheTimetableRuns()
{
    TestLocations where;
    FakeClock clock(QTime(10, 0));
    ModalAnswerer answerer;
    Ostrevan w;
    w.show();

    // Off: the window closes without a word.
    QVERIFY(w.close());
    QVERIFY(answerer.texts.isEmpty());

    w.show();
    w.startTimetable();
    answerer.answer(QStringLiteral("否"));
    QVERIFY(!w.close());
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("定时播放正在运行，确定退出吗？")});
    QVERIFY(w.isVisible());
    QCOMPARE(timerTab(w)->playState(), PlayState::Playing);

    answerer.answer(QStringLiteral("是"));
    QVERIFY(w.close());
    QCOMPARE(answerer.texts.size(), 2);

    // The program quitting (a signal, a restore) closes without asking.
    w.show();
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    QVERIFY(w.close());
    QCOMPARE(answerer.texts.size(), 2);
}

QTEST_MAIN(AppTimetableTest)
#include "tst_app_timetable.moc"
