// The line under the timetable as the operator reads it: laid out in lines
// that break between tasks, never inside a task's name; a deleted next task
// leaves it at once; a task missed today stands on the alarm line until the
// day starts over.
#include "core/AppSettings.h"
#include "core/TroubleBoard.h"
#include "modes/timer/TimerMode.h"
#include "modes/timer/TimerStatus.h"

#include "support/FakeClock.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"

#include <QLabel>
#include <QTableView>
#include <QTest>

#include <memory>

// Checks the status text two ways: TimerStatus::fit on its own, with a measure that counts
// characters, and the label and trouble board of a live TimerMode run on a FakeClock with a
// timetable written to disk.
class TimerStatusLineTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(ostrevan); }
    void fitBreaksBetweenTasksOnly_data();
    void fitBreaksBetweenTasksOnly();
    void deletedNextTaskLeavesTheLine();
    void missedTaskStandsOnTheAlarmLineUntilTheDayStartsOver();
};

void TimerStatusLineTest::fitBreaksBetweenTasksOnly_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<int>("width"); // in characters: every character is one unit wide here
    QTest::addColumn<QString>("laidOut");

    // Taking the separator from TimerStatus means the one-line case does not depend on its exact
    // characters.
    const QString sep = QString::fromLatin1(TimerStatus::kSeparator);
    QTest::newRow("all on one line") << QStringList{"正在播放：欢迎", "下一项 14:00 午间特价"} << 40
                                     << "正在播放：欢迎" + sep + "下一项 14:00 午间特价";
    // The first part is 9 characters and the second 14, so together they exceed 20 even before the
    // separator, and the second part goes whole onto a new line.
    QTest::newRow("a part to the next line")
        << QStringList{"正在播放：欢迎通知", "下一项 14:00 午间特价"} << 20
        << QStringLiteral("正在播放：欢迎通知\n下一项 14:00 午间特价");
    // The list is 18 characters long. Its first 14 end on the second 、, so the line breaks there
    // and 午间特价 stays whole.
    QTest::newRow("a list breaks after 、") << QStringList{"已错过：开门迎客、欢迎通知、午间特价"} << 14
                                            << QStringLiteral("已错过：开门迎客、欢迎通知、\n午间特价");
    // The prefix 下一项 22:00 with its two spaces takes 10 of the 16 units. The 16-character name
    // cannot fit on any line, so it is cut to 5 characters plus the ellipsis, which fills exactly
    // 16.
    QTest::newRow("a name wider than the line is cut short")
        << QStringList{"下一项 22:00 本店今日全场商品八折优惠欢迎选购"} << 16
        << QStringLiteral("下一项 22:00 本店今日全…");
    QTest::newRow("nothing to say") << QStringList{} << 10 << QString();
}

void TimerStatusLineTest::fitBreaksBetweenTasksOnly()
{
    QFETCH(QStringList, parts);
    QFETCH(int, width);
    QFETCH(QString, laidOut);
    const QString fitted =
        TimerStatus::fit(parts, width, [](const QString &text) { return int(text.size()); });
    QCOMPARE(fitted, laidOut);
    // Beyond the exact text, every laid-out line must fit the width under the same character
    // measure.
    for (const QString &line : fitted.split(u'\n'))
        QVERIFY2(line.size() <= width, qPrintable(line));
}

void TimerStatusLineTest::deletedNextTaskLeavesTheLine()
{
    TestLocations where;
    // At 09:00 the 10:00 task is the next one on the line.
    FakeClock clock(QTime(9, 0));
    AppSettings::instance().resetToDefaults();
    writeFile(where.dataDir() + "/timer.xml",
              "<TimerRecords>\n"
              "<record title=\"欢迎通知\" start=\"10:00\" end=\"1s\">欢迎光临</record>\n"
              "<record title=\"下班通知\" start=\"22:00\" end=\"1s\">下班了</record>\n"
              "</TimerRecords>\n");
    TimerMode mode(0x02000000);
    mode.resize(384, 300);
    mode.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mode));
    auto *status = mode.findChild<QLabel *>("label_status");
    mode.Play();
    // QTRY_COMPARE polls while the event loop runs, so the label may be filled after Play returns.
    QTRY_COMPARE(status->text(), QStringLiteral("下一项 10:00 欢迎通知"));

    auto *table = mode.findChild<QTableView *>("tableWidget");
    ViewCells::setCurrent(table, 0, 1);
    // Row 0 is 欢迎通知. Once it is gone, the line must move on to the 22:00 task and not keep the
    // deleted name.
    mode.DelItem();
    QTRY_VERIFY2(!status->text().contains(QStringLiteral("欢迎通知")), qPrintable(status->text()));
    QVERIFY(status->text().contains(QStringLiteral("下班通知")));
    mode.Pause();
    AppSettings::instance().resetToDefaults();
}

void TimerStatusLineTest::missedTaskStandsOnTheAlarmLineUntilTheDayStartsOver()
{
    TestLocations where;
    FakeClock clock(QTime(15, 0));
    AppSettings::instance().resetToDefaults();
    TroubleBoard &board = TroubleBoard::instance();
    // The board is a shared instance. Clearing MissedTask first means the checks below see only
    // what this test causes.
    board.clearAll(TroubleBoard::Cause::MissedTask);
    writeFile(where.dataDir() + "/timer.xml",
              "<TimerRecords>\n"
              "<record title=\"开门迎客\" start=\"09:00\" end=\"1s\">开门</record>\n"
              "<record title=\"下班通知\" start=\"22:00\" end=\"1s\">下班了</record>\n"
              "</TimerRecords>\n");
    auto mode = std::make_unique<TimerMode>(0x02000000);
    // Building the tab flags nothing by itself. The missed 09:00 task is found only once Play runs
    // at 15:00.
    QVERIFY(!board.stands(TroubleBoard::Cause::MissedTask));
    mode->Play();
    QCOMPARE(board.lines(), QStringList{QStringLiteral("定时任务已错过：开门迎客（自 15:00 起）")});
    // The next morning every task is armed again: nothing missed any more.
    clock.advance(17 * 60 * 60 * 1000);
    // 17 hours after 15:00 is 08:00 the next day, still before 09:00. So after startDay,
    // MissedTask must no longer stand.
    mode->startDay();
    QVERIFY(!board.stands(TroubleBoard::Cause::MissedTask));
    mode->Pause();
    mode.reset();
    AppSettings::instance().resetToDefaults();
}

QTEST_MAIN(TimerStatusLineTest)
#include "tst_timer_status_line.moc"
