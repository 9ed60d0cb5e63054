/*
 * Writes day files of play records with HistoryCsv and PlayHistory into a temporary folder, opens
 * HistoryDialog on that folder and day, and checks what its table and summary label show. Widgets
 * are found by object name. Cells are read through ViewCells and the table's model, so the checks
 * cover the display, foreground and tooltip roles. The tests also drive the date edit, the refresh
 * button and the failures-only box, and check that the columns fit a small screen.
 */
#include "history/HistoryCsv.h"
#include "history/HistoryDialog.h"
#include "history/PlayHistory.h"
#include "support/TestFiles.h"
#include "support/ViewCells.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Reads a cell's ForegroundRole as a brush. A cell without one yields a default brush, whose
// colour is not red.
QColor foreground(const QTableView *table, int row, int column)
{
    return table->model()->index(row, column).data(Qt::ForegroundRole).value<QBrush>().color();
}
} // namespace

class HistoryDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void showsTheDayWithFailuresInRedAndCountsPerTab()
    {
        QTemporaryDir dir;
        const QDate day(2026, 5, 1);
        // make builds a record on the tested day lasting 1500 ms, which the table shows as "1.5".
        // Its text ends in the time, so the rows can be told apart.
        const auto make = [](const QString &time, const QString &tab, PlayRecord::Result result,
                             const QString &reason) {
            PlayRecord r;
            r.start = QDateTime(QDate(2026, 5, 1), QTime::fromString(time, QStringLiteral("HH:mm:ss")));
            r.durationMs = 1500;
            r.tab = tab;
            r.text = QStringLiteral("文本") + time;
            r.voice = QStringLiteral("xf_xiaoyan");
            r.result = result;
            r.reason = reason;
            return r;
        };
        QByteArray bytes = HistoryCsv::fileStart();
        bytes += HistoryCsv::row(make("08:00:00", "报价", PlayRecord::Result::Done, {}));
        bytes += HistoryCsv::row(make("08:00:05", "报价", PlayRecord::Result::Failed, "云端语音失败"));
        bytes += HistoryCsv::row(make("08:01:00", "定时", PlayRecord::Result::Cut, "停止"));
        // A line with no fields is counted as unreadable in the summary and is left out of the
        // table.
        bytes += "damaged row\r\n";
        writeFile(PlayHistory::dayFile(dir.path(), day), bytes);

        HistoryDialog dialog(dir.path(), day);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("播放记录"));
        auto *table = dialog.findChild<QTableView *>("tableWidget_history");
        // Three good rows from the four lines written.
        QCOMPARE(ViewCells::rows(table), 3);
        // The columns run time, duration, tab, text, voice, result, reason.
        QCOMPARE(ViewCells::text(table, 1, 0), QStringLiteral("08:00:05"));
        QCOMPARE(ViewCells::text(table, 1, 1), QStringLiteral("1.5"));
        QCOMPARE(ViewCells::text(table, 1, 5), QStringLiteral("失败"));
        QCOMPARE(ViewCells::text(table, 1, 6), QStringLiteral("云端语音失败"));
        // All seven cells of the failed row are red, and no cell of the Done or Cut rows is.
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 7; ++column) {
                const bool red = foreground(table, row, column) == QColor(Qt::red);
                QCOMPARE(red, row == 1);
            }
        }
        auto *summary = dialog.findChild<QLabel *>("label_summary");
        // Counts per tab for the four tabs, then the failures, then the unreadable lines.
        QCOMPARE(
            summary->text(),
            QStringLiteral("共 3 条：文字 0 条，报价 2 条，定时 1 条，插播 0 条；失败 1 条；1 行无法读取"));

        // Another day: nothing recorded.
        dialog.findChild<QDateEdit *>("dateEdit_day")->setDate(day.addDays(1));
        QCOMPARE(ViewCells::rows(table), 0);
        QCOMPARE(summary->text(),
                 QStringLiteral("共 0 条：文字 0 条，报价 0 条，定时 0 条，插播 0 条；失败 0 条"));

        // Rows written while the dialog is open appear on 刷新.
        dialog.findChild<QDateEdit *>("dateEdit_day")->setDate(day);
        QString error;
        QVERIFY(
            PlayHistory::append(dir.path(), make("09:00:00", "文字", PlayRecord::Result::Done, {}), &error));
        // Refresh reads the day's file again and picks up the appended row. At 09:00 it follows
        // the three earlier rows, so it is row 3.
        dialog.findChild<QPushButton *>("pushButton_refresh")->click();
        QCOMPARE(ViewCells::rows(table), 4);
        QCOMPARE(ViewCells::text(table, 3, 2), QStringLiteral("文字"));
    }

    // Rows of older files name the voice by its code, new rows by its name;
    // the dialog shows names for both. 只看失败 leaves the failures alone and
    // the counts of the whole day.
    void showsVoiceNamesStandInsAndFailuresOnly()
    {
        QTemporaryDir dir;
        const QDate day(2026, 5, 2);
        PlayRecord standIn;
        standIn.start = QDateTime(day, QTime(10, 0, 1));
        standIn.durationMs = 2000;
        standIn.tab = QStringLiteral("定时");
        standIn.text = QStringLiteral("欢迎光临");
        standIn.voice = QStringLiteral("xf_xiaoyu");
        standIn.result = PlayRecord::Result::StandIn;
        standIn.reason = QStringLiteral("云端发音人小华（精品通用男声）没有合成出语音，由本机普通话男声代播");
        PlayRecord failed = standIn;
        failed.start = QDateTime(day, QTime(10, 0, 5));
        failed.voice = QStringLiteral("tx_101010");
        failed.result = PlayRecord::Result::Failed;
        failed.reason = QStringLiteral("语音合成失败");
        QByteArray bytes = HistoryCsv::fileStart();
        // An older row written by hand, with the voice code xf_xiaoyan in the voice column.
        bytes += QStringLiteral("2026-05-02 10:00:00,1.0,文字,旧的一行,xf_xiaoyan,完成,\r\n").toUtf8();
        bytes += HistoryCsv::row(standIn);
        bytes += HistoryCsv::row(failed);
        writeFile(PlayHistory::dayFile(dir.path(), day), bytes);
        // HistoryCsv::row writes the voice's name rather than its code, so tx_101010 appears
        // nowhere in the file.
        QVERIFY(bytes.contains(QStringLiteral(",小华（精品通用男声）,失败,").toUtf8()));
        QVERIFY(!bytes.contains("tx_101010"));

        HistoryDialog dialog(dir.path(), day);
        auto *table = dialog.findChild<QTableView *>("tableWidget_history");
        QCOMPARE(ViewCells::rows(table), 3);
        // The dialog turns the older row's code into a name and shows the newer rows' names as
        // written.
        QCOMPARE(ViewCells::text(table, 0, 4), QStringLiteral("普通话女声"));
        QCOMPARE(ViewCells::text(table, 1, 4), QStringLiteral("普通话男声"));
        QCOMPARE(ViewCells::text(table, 2, 4), QStringLiteral("小华（精品通用男声）"));
        QCOMPARE(ViewCells::text(table, 1, 5), QStringLiteral("代播"));
        const QColor standInColour = foreground(table, 1, 5);
        QVERIFY(standInColour != QColor(Qt::red));
        QVERIFY(standInColour != foreground(table, 0, 5));
        // The reason and text cells carry their full strings as tooltips.
        QCOMPARE(table->model()->index(1, 6).data(Qt::ToolTipRole).toString(), standIn.reason);
        QCOMPARE(table->model()->index(1, 3).data(Qt::ToolTipRole).toString(), standIn.text);
        auto *summary = dialog.findChild<QLabel *>("label_summary");
        const QString allDay = summary->text();
        QVERIFY2(allDay.contains(QStringLiteral("本机代播 1 条")), qPrintable(allDay));

        auto *failuresOnly = dialog.findChild<QCheckBox *>("checkBox_failuresOnly");
        QVERIFY(failuresOnly);
        failuresOnly->setChecked(true);
        QCOMPARE(ViewCells::rows(table), 1);
        QCOMPARE(ViewCells::text(table, 0, 0), QStringLiteral("10:00:05"));
        QCOMPARE(summary->text(), allDay);
        failuresOnly->setChecked(false);
        QCOMPARE(ViewCells::rows(table), 3);
    }

    // At 1366x768 the dialog's columns fit its width: the reason is on screen
    // however long the texts.
    void columnsFitTheDialog()
    {
        QTemporaryDir dir;
        const QDate day(2026, 5, 3);
        PlayRecord r;
        r.start = QDateTime(day, QTime(9, 0));
        r.tab = QStringLiteral("文字");
        // 200 and 120 repeated characters make the text and the reason far wider than any column
        // could show in full.
        r.text = QString(200, QChar(u'长'));
        r.voice = QStringLiteral("tx_101010");
        r.result = PlayRecord::Result::Failed;
        r.reason = QString(120, QChar(u'因'));
        writeFile(PlayHistory::dayFile(dir.path(), day), HistoryCsv::fileStart() + HistoryCsv::row(r));
        HistoryDialog dialog(dir.path(), day);
        dialog.show();
        // Waiting until the window is shown gives the columns and the viewport their final sizes.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *table = dialog.findChild<QTableView *>("tableWidget_history");
        QVERIFY(dialog.width() <= 1366);
        // The right edge of the last column, in viewport coordinates, must lie inside the
        // viewport, so the reason can be seen without scrolling sideways.
        const int right = table->columnViewportPosition(6) + table->columnWidth(6);
        QVERIFY2(right <= table->viewport()->width(), qPrintable(QString::number(right)));
        // The text and reason columns each keep at least 100 pixels.
        QVERIFY(table->columnWidth(6) >= 100);
        QVERIFY(table->columnWidth(3) >= 100);
    }
};

// QTEST_MAIN, because the dialog needs a full widget application.
QTEST_MAIN(HistoryDialogTest)
#include "tst_history_dialog.moc"
