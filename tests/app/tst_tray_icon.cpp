// The tray icon: 暂停 while the timetable plays, 继续 when it is paused, its
// state and every trouble in the tool tip, and a red icon while trouble stands.
#include "app/TrayIcon.h"
#include "core/TroubleBoard.h"
#include "support/FakeClock.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

class TrayIconTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(ostrevan); }
    void menuAndTipFollowTheTimetableAndTheTroubles();
};

void TrayIconTest::menuAndTipFollowTheTimetableAndTheTroubles()
{
    FakeClock clock(QTime(14, 5));
    TroubleBoard board;
    const QIcon normal(QStringLiteral(":/image/ostrevan.png"));
    TrayIcon tray(normal, board);
    auto *entry = tray.contextMenu()->findChild<QAction *>("action_pauseOrResume");
    QVERIFY(entry);
    QSignalSpy pause(&tray, &TrayIcon::pauseRequested);
    QSignalSpy resume(&tray, &TrayIcon::resumeRequested);

    QCOMPARE(tray.toolTip(), QStringLiteral("Quorvane：定时播放未开启"));
    tray.setTimetableState(PlayState::Playing);
    QCOMPARE(entry->text(), QStringLiteral("暂停"));
    QCOMPARE(tray.toolTip(), QStringLiteral("Quorvane：定时播放中"));
    entry->trigger();
    QCOMPARE(pause.count(), 1);
    QCOMPARE(resume.count(), 0);

    tray.setTimetableState(PlayState::Paused);
    QCOMPARE(entry->text(), QStringLiteral("继续"));
    QCOMPARE(tray.toolTip(), QStringLiteral("Quorvane：定时播放已暂停"));
    entry->trigger();
    QCOMPARE(resume.count(), 1);
    QCOMPARE(pause.count(), 1);

    const QImage plain = tray.icon().pixmap(32, 32).toImage();
    board.raise(TroubleBoard::Cause::SoundOutput, QStringLiteral("声音输出中断"));
    board.raise(TroubleBoard::Cause::MissedTask, QStringLiteral("定时任务已错过：开门迎客"));
    QVERIFY(tray.showsTrouble());
    QCOMPARE(tray.toolTip(), QStringLiteral("Quorvane：定时播放已暂停\n声音输出中断（自 14:05 起）\n"
                                            "定时任务已错过：开门迎客（自 14:05 起）"));
    const QImage red = tray.icon().pixmap(32, 32).toImage();
    QVERIFY(red != plain);
    // Every visible pixel of the icon has turned red.
    int visible = 0;
    int reddish = 0;
    for (int y = 0; y < red.height(); ++y) {
        for (int x = 0; x < red.width(); ++x) {
            const QColor c = red.pixelColor(x, y);
            if (c.alpha() < 128)
                continue;
            ++visible;
            reddish += c.red() > 2 * c.green() && c.red() > 2 * c.blue();
        }
    }
    QVERIFY(visible > 0);
    QVERIFY2(reddish > visible * 9 / 10, qPrintable(QStringLiteral("%1 of %2").arg(reddish).arg(visible)));

    board.clearAll(TroubleBoard::Cause::SoundOutput);
    board.clearAll(TroubleBoard::Cause::MissedTask);
    QVERIFY(!tray.showsTrouble());
    QCOMPARE(tray.toolTip(), QStringLiteral("Quorvane：定时播放已暂停"));
    QCOMPARE(tray.icon().pixmap(32, 32).toImage(), plain);
}

QTEST_MAIN(TrayIconTest)
#include "tst_tray_icon.moc"
