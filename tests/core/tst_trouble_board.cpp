// The trouble board behind the alarm line: each cause on and off, the moment
// it began kept while it stands, several troubles in a fixed order, and
// reports from other threads arriving with the moment they were made.
#include "core/TroubleBoard.h"
#include "support/FakeClock.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using Cause = TroubleBoard::Cause;
// Registers Cause with Qt's meta-type system so it can serve as a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(TroubleBoard::Cause)

class TroubleBoardTest : public QObject
{
    Q_OBJECT

private slots:
    void eachCauseOnAndOff_data();
    void eachCauseOnAndOff();
    void standingTroubleKeepsItsMoment();
    void severalTroublesInCauseOrder();
    void savesOfDifferentFilesStandApart();
    void aMomentOfAnotherDayNamesItsDate();
    void reportsFromAnotherThreadKeepTheirMoment();
};

// One row per cause, each with a sample text. eachCauseOnAndOff runs once per row.
void TroubleBoardTest::eachCauseOnAndOff_data()
{
    QTest::addColumn<TroubleBoard::Cause>("cause");
    QTest::addColumn<QString>("text");
    QTest::newRow("sound output") << Cause::SoundOutput << QStringLiteral("声音输出中断");
    QTest::newRow("failed save") << Cause::SaveFailed
                                 << QStringLiteral("保存price.xml失败（磁盘已满或没有权限）");
    QTest::newRow("day plan") << Cause::DayPlan << QStringLiteral("今天的日程方案未应用：方案“周末”已不存在");
    QTest::newRow("missed task") << Cause::MissedTask << QStringLiteral("定时任务已错过：开门迎客");
    QTest::newRow("cloud stand-in") << Cause::CloudStandIn << QStringLiteral("云端语音失败，由本机语音代播");
}

void TroubleBoardTest::eachCauseOnAndOff()
{
    QFETCH(TroubleBoard::Cause, cause);
    QFETCH(QString, text);
    // The clock stands at 14:05:30. The line shows only hours and minutes, so the seconds drop out
    // and "14:05" remains.
    FakeClock clock(QTime(14, 5, 30));
    TroubleBoard board;
    // The spy counts emissions of changed. The test expects one emission per real change to what
    // the board shows.
    QSignalSpy changed(&board, &TroubleBoard::changed);

    board.raise(cause, text);
    QVERIFY(board.stands(cause));
    QCOMPARE(board.lines(), QStringList{text + QStringLiteral("（自 14:05 起）")});
    QCOMPARE(changed.count(), 1);

    // Another cause's clearing leaves it standing.
    board.clear(cause == Cause::SoundOutput ? Cause::MissedTask : Cause::SoundOutput);
    QVERIFY(board.stands(cause));
    QCOMPARE(changed.count(), 1);

    // Clearing the raised cause empties the board and emits a second time.
    board.clear(cause);
    QVERIFY(!board.stands(cause));
    QVERIFY(board.isEmpty());
    QVERIFY(board.lines().isEmpty());
    QCOMPARE(changed.count(), 2);
    board.clear(cause);
    // Clearing a cause that no longer stands emits nothing, so the count stays at 2.
    QCOMPARE(changed.count(), 2);
}

void TroubleBoardTest::standingTroubleKeepsItsMoment()
{
    FakeClock clock(QTime(9, 0));
    TroubleBoard board;
    QSignalSpy changed(&board, &TroubleBoard::changed);
    board.raise(Cause::MissedTask, QStringLiteral("定时任务已错过：早会"));
    // 3 × 60 × 60 × 1000 ms is three hours, which brings the clock from 09:00 to 12:00.
    clock.advance(3 * 60 * 60 * 1000);
    // Raised again with the same words: nothing to show anew.
    board.raise(Cause::MissedTask, QStringLiteral("定时任务已错过：早会"));
    QCOMPARE(changed.count(), 1);
    // With new words: the words change, the moment stays.
    board.raise(Cause::MissedTask, QStringLiteral("定时任务已错过：早会、午间特价"));
    QCOMPARE(changed.count(), 2);
    // The moment shown is still 09:00, the time of the first raise, not the time the words
    // changed.
    QCOMPARE(board.lines(), QStringList{QStringLiteral("定时任务已错过：早会、午间特价（自 09:00 起）")});

    // Once mended and back again, it is a new trouble with a new moment.
    board.clear(Cause::MissedTask);
    board.raise(Cause::MissedTask, QStringLiteral("定时任务已错过：晚班"));
    // After clear, this raise starts a new trouble, stamped 12:00 from the clock.
    QCOMPARE(board.lines(), QStringList{QStringLiteral("定时任务已错过：晚班（自 12:00 起）")});
}

void TroubleBoardTest::severalTroublesInCauseOrder()
{
    FakeClock clock(QTime(8, 0));
    TroubleBoard board;
    board.raise(Cause::CloudStandIn, QStringLiteral("云端"));
    clock.advance(60 * 1000);
    board.raise(Cause::MissedTask, QStringLiteral("错过"));
    clock.advance(60 * 1000);
    board.raise(Cause::SoundOutput, QStringLiteral("声音"));
    // The causes were raised one minute apart in the order CloudStandIn, MissedTask, SoundOutput.
    // Yet lines lists them by cause, SoundOutput first and CloudStandIn last, and each keeps its
    // own minute.
    QCOMPARE(board.lines(),
             (QStringList{QStringLiteral("声音（自 08:02 起）"), QStringLiteral("错过（自 08:01 起）"),
                          QStringLiteral("云端（自 08:00 起）")}));
    // Clearing the middle trouble leaves the other two in the same order.
    board.clear(Cause::MissedTask);
    QCOMPARE(board.lines(),
             (QStringList{QStringLiteral("声音（自 08:02 起）"), QStringLiteral("云端（自 08:00 起）")}));
}

void TroubleBoardTest::savesOfDifferentFilesStandApart()
{
    FakeClock clock(QTime(10, 0));
    TroubleBoard board;
    // The empty QDateTime leaves the moment to the clock: price.xml, raised five minutes later,
    // shows 10:05. The last argument is a key, and one cause with two keys makes two troubles.
    board.raise(Cause::SaveFailed, QStringLiteral("保存timer.xml失败"), QDateTime(),
                QStringLiteral("timer.xml"));
    clock.advance(5 * 60 * 1000);
    board.raise(Cause::SaveFailed, QStringLiteral("保存price.xml失败"), QDateTime(),
                QStringLiteral("price.xml"));
    QCOMPARE(board.troubles().size(), 2);

    // clear with a key removes only that file's trouble, so the cause still stands for price.xml.
    board.clear(Cause::SaveFailed, QStringLiteral("timer.xml"));
    QVERIFY(board.stands(Cause::SaveFailed));
    QCOMPARE(board.lines(), QStringList{QStringLiteral("保存price.xml失败（自 10:05 起）")});

    board.raise(Cause::SaveFailed, QStringLiteral("保存timer.xml失败"), QDateTime(),
                QStringLiteral("timer.xml"));
    // clearAll removes every key of the cause in one call.
    board.clearAll(Cause::SaveFailed);
    QVERIFY(board.isEmpty());
}

void TroubleBoardTest::aMomentOfAnotherDayNamesItsDate()
{
    FakeClock clock(QTime(23, 58));
    TroubleBoard board;
    board.raise(Cause::SoundOutput, QStringLiteral("声音输出中断"));
    // 23:58 plus five minutes is 00:03 of the next day. The trouble then began on another day, so
    // its line names the month and day before the time.
    clock.advance(5 * 60 * 1000); // past midnight
    QCOMPARE(board.lines(), QStringList{QStringLiteral("声音输出中断（自 6月4日 23:58 起）")});

    const TroubleBoard::Trouble lastYear{Cause::SoundOutput, QString(), QStringLiteral("声音输出中断"),
                                         QDateTime(QDate(2024, 12, 31), QTime(7, 30))};
    // describe compares the moment with the given day. A moment in an earlier year shows the year
    // as well.
    QCOMPARE(TroubleBoard::describe(lastYear, QDate(2025, 1, 2)),
             QStringLiteral("声音输出中断（自 2024年12月31日 07:30 起）"));
}

void TroubleBoardTest::reportsFromAnotherThreadKeepTheirMoment()
{
    FakeClock clock(QTime(14, 5));
    TroubleBoard board;
    QSignalSpy changed(&board, &TroubleBoard::changed);
    QThread *worker =
        QThread::create([&board] { board.raise(Cause::CloudStandIn, QStringLiteral("云端语音失败")); });
    worker->start();
    QVERIFY(worker->wait(5000));
    delete worker;
    // Carried over to the board's thread: nothing has changed until its events run.
    QVERIFY(board.isEmpty());
    // Twenty minutes pass before the queued call runs, yet the line below shows 14:05. The moment
    // is therefore taken when raise is called, not when the board handles it.
    clock.advance(20 * 60 * 1000);
    // QSignalSpy::wait runs the event loop, and that is what delivers the call carried over from
    // the worker.
    QVERIFY(changed.wait(5000));
    QCOMPARE(board.lines(), QStringList{QStringLiteral("云端语音失败（自 14:05 起）")});
    // changed carries no arguments.
    QCOMPARE(changed.first().size(), 0);

    // A clear from another thread is carried over in the same way, and the wait below lets it run.
    QThread *mender = QThread::create([&board] { board.clear(Cause::CloudStandIn); });
    mender->start();
    QVERIFY(mender->wait(5000));
    delete mender;
    QVERIFY(changed.wait(5000));
    QVERIFY(board.isEmpty());
}

// A core application is enough here, since the board needs no widgets.
QTEST_GUILESS_MAIN(TroubleBoardTest)
#include "tst_trouble_board.moc"
