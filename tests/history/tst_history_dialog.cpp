#include "history/HistoryCsv.h"
#include "history/HistoryDialog.h"
#include "history/PlayHistory.h"
#include "support/TestFiles.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

class HistoryDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void showsTheDayWithFailuresInRedAndCountsPerTab()
    {
        QTemporaryDir dir;
        const QDate day(2026, 5, 1);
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
        bytes += "damaged row\r\n";
        writeFile(PlayHistory::dayFile(dir.path(), day), bytes);

        HistoryDialog dialog(dir.path(), day);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("播放记录"));
        auto *table = dialog.findChild<QTableWidget *>("tableWidget_history");
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("08:00:05"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("1.5"));
        QCOMPARE(table->item(1, 5)->text(), QStringLiteral("失败"));
        QCOMPARE(table->item(1, 6)->text(), QStringLiteral("云端语音失败"));
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 7; ++column) {
                const bool red = table->item(row, column)->foreground().color() == QColor(Qt::red);
                QCOMPARE(red, row == 1);
            }
        }
        auto *summary = dialog.findChild<QLabel *>("label_summary");
        QCOMPARE(
            summary->text(),
            QStringLiteral("共 3 条：文字 0 条，报价 2 条，定时 1 条，插播 0 条；失败 1 条；1 行无法读取"));

        // Another day: nothing recorded.
        dialog.findChild<QDateEdit *>("dateEdit_day")->setDate(day.addDays(1));
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(summary->text(),
                 QStringLiteral("共 0 条：文字 0 条，报价 0 条，定时 0 条，插播 0 条；失败 0 条"));

        // Rows written while the dialog is open appear on 刷新.
        dialog.findChild<QDateEdit *>("dateEdit_day")->setDate(day);
        QString error;
        QVERIFY(
            PlayHistory::append(dir.path(), make("09:00:00", "文字", PlayRecord::Result::Done, {}), &error));
        dialog.findChild<QPushButton *>("pushButton_refresh")->click();
        QCOMPARE(table->rowCount(), 4);
        QCOMPARE(table->item(3, 2)->text(), QStringLiteral("文字"));
    }
};

QTEST_MAIN(HistoryDialogTest)
#include "tst_history_dialog.moc"
