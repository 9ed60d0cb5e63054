// A day whose day set cannot be applied puts that on the trouble board, naming
// what is missing, and the next day that starts cleanly takes it off again.
#include "core/Mode.h"
#include "core/TroubleBoard.h"
#include "settings/CalendarFile.h"
#include "settings/DayCalendar.h"
#include "settings/DayStart.h"
#include "settings/PlanStore.h"

#include "support/FakeClock.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

class DayStartTroubleTest : public QObject
{
    Q_OBJECT

private slots:
    void planNotAppliedIsShownUntilADayStartsCleanly();
};

void DayStartTroubleTest::planNotAppliedIsShownUntilADayStartsCleanly()
{
    TestLocations where;
    FakeClock clock(QTime(0, 0, 1));
    QDir().mkpath(PlanStore::planDir());
    TroubleBoard &board = TroubleBoard::instance();
    board.clearAll(TroubleBoard::Cause::DayPlan);

    writeFile(PlanStore::planFile(QStringLiteral("早班")), "<SimpleMode/>\n");
    QList<PlanStore::Entry> plans{{QStringLiteral("早班"), Modes::planTypeName(Mode::Text)}};
    QVERIFY(PlanStore::save(plans));
    DayCalendar calendar;
    calendar.daySets = {
        {QStringLiteral("平日"), {QStringLiteral("早班"), QString(), QStringLiteral("晚班")}}};
    calendar.weekdays.fill(QStringLiteral("平日"));
    QVERIFY(CalendarFile::save(calendar));

    DayStart start;
    QSignalSpy applied(&start, &DayStart::applyPlan);
    start.start(clock.today());
    QCOMPARE(applied.count(), 1);
    QVERIFY(board.stands(TroubleBoard::Cause::DayPlan));
    QCOMPARE(
        board.lines(),
        QStringList{QStringLiteral("今天的日程方案未应用：日程方案‘平日’的%1预案‘晚班’不存在（自 00:00 起）")
                        .arg(Modes::planTypeName(Mode::Timer))});

    // The operator saves the timetable's plan again; the next day applies both.
    writeFile(PlanStore::planFile(QStringLiteral("晚班")), "<TimerRecords/>\n");
    plans.append({QStringLiteral("晚班"), Modes::planTypeName(Mode::Timer)});
    QVERIFY(PlanStore::save(plans));
    clock.advance(24 * 60 * 60 * 1000);
    start.start(clock.today());
    QCOMPARE(applied.count(), 3);
    QVERIFY(!board.stands(TroubleBoard::Cause::DayPlan));
}

QTEST_GUILESS_MAIN(DayStartTroubleTest)
#include "tst_day_start_trouble.moc"
