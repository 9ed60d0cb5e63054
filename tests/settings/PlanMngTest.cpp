/*
 * Tests PlanMng, the plan manager dialog, against the files it reads and writes. Each test starts
 * in a fresh TestLocations with default AppSettings. It seeds the data folder with mode files
 * (SimpleMode.xml, price.xml, timer.xml) and the plan list Plan.xml, then opens the dialog.
 * ModalAnswerer answers the message boxes in the order queued and records their titles and texts.
 * The checks read the table through ViewCells, along with the files under PlanStore::planDir(),
 * PlanStore::load() and the log. Saving copies a mode's saved file under the plan name, applying
 * emits PlanReLoad with a mode index and the plan file path, and closing the dialog rewrites the
 * list.
 */
#include "settings/PlanMng.h"
#include "core/AppSettings.h"
#include "settings/PlanStore.h"
#include "settings/Settings.h"
#include "support/ModalAnswerer.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The type names shown in the second column and stored in the plan list. Applying one emits mode
// index 0 for text, 1 for price and 2 for timer.
const QString kText = QStringLiteral("文字模式");
const QString kPrice = QStringLiteral("报价模式");
const QString kTimer = QStringLiteral("定时模式");

using Rows = QList<QStringList>;
} // namespace

class PlanMngTest : public QObject
{
    Q_OBJECT

private slots:
    // Every test gets a fresh data folder and log, so files from one test never reach the next.
    void init()
    {
        m_locations = std::make_unique<TestLocations>();
        AppSettings::instance().resetToDefaults();
    }
    void cleanup() { m_locations.reset(); }

    void formAndColumnFitting()
    {
        PlanMng dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("预案管理"));
        QCOMPARE(dialog.size(), QSize(380, 452));
        QCOMPARE(dialog.palette().color(QPalette::Inactive, QPalette::Window), QColor(225, 225, 225));
        QVERIFY(dialog.isModal());
        for (const char *edit : {"lineEdit_word", "lineEdit_price", "lineEdit_timer"})
            QCOMPARE(dialog.findChild<QLineEdit *>(edit)->placeholderText(), QStringLiteral("请输入预案名"));
        QVERIFY(dialog.findChild<QLabel *>("label_price")->text().contains("#ffd700"));
        QTableView *table = this->table(dialog);
        QStringList headers;
        for (int c = 0; c < table->model()->columnCount(); ++c)
            headers << table->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"预案名", "类型", "应用", "删除"}));

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (int width : {380, 600}) {
            dialog.resize(width, 452);
            QApplication::processEvents();
            // The apply, delete and type columns keep fixed widths of 40, 40 and 70. The name
            // column takes the rest: the table width minus those 150 and a further 20. Both dialog
            // widths are checked, so the name column must follow a resize.
            QCOMPARE(table->columnWidth(3), 40);
            QCOMPARE(table->columnWidth(2), 40);
            QCOMPARE(table->columnWidth(1), 70);
            QCOMPARE(table->columnWidth(0), table->width() - 150 - 20);
        }
    }

    // Each row clicks one save button with the given name in that mode's field and expects a
    // single error box with the message.
    void savingNeedsANameAndASavedMode_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // price.xml is written for this row (see savingNeedsANameAndASavedMode), so only the
        // missing name can cause the error. The name is checked before the mode file.
        QTest::newRow("empty name") << "pushButton_savePrice"
                                    << "lineEdit_price" << QString()
                                    << QStringLiteral("请先输入要保存的预案名称");
        QTest::newRow("text never saved")
            << "pushButton_saveWord"
            << "lineEdit_word"
            << "A" << QStringLiteral("请先编辑文字模式内容并按ctrl+s进行保存！");
        QTest::newRow("price never saved")
            << "pushButton_savePrice"
            << "lineEdit_price"
            << "A" << QStringLiteral("请先编辑报价模式内容并按ctrl+s进行保存！");
        QTest::newRow("timer never saved")
            << "pushButton_saveTimer"
            << "lineEdit_timer"
            << "A" << QStringLiteral("请先编辑定时模式内容并按ctrl+s进行保存！");
    }
    void savingNeedsANameAndASavedMode()
    {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(QString, name);
        QFETCH(QString, message);
        if (name.isEmpty())
            writeFile(dataPath("price.xml"), "<prices/>");
        {
            PlanMng dialog(nullptr);
            dialog.findChild<QLineEdit *>(edit)->setText(name);
            // Queues the button text to click in the next box that opens.
            ModalAnswerer answerer;
            answerer.answer(QStringLiteral("确定"));
            dialog.findChild<QPushButton *>(button)->click();
            QCOMPARE(answerer.titles, QStringList{QStringLiteral("错误")});
            QCOMPARE(answerer.texts, QStringList{message});
            QCOMPARE(ViewCells::rows(table(dialog)), 0);
        }
        // Checked after the dialog is destroyed, because closing writes the list. Even then no
        // plan file and no entry may exist.
        QVERIFY(QDir(PlanStore::planDir()).entryList(QDir::Files).isEmpty());
        QVERIFY(PlanStore::load().isEmpty());
    }

    void aPriceplanReplacesATextPlanOfTheSameName()
    {
        writeFile(dataPath("SimpleMode.xml"), "<texts/>");
        writeFile(dataPath("price.xml"), "<prices/>");
        PlanMng dialog(nullptr);
        ModalAnswerer answerer;

        dialog.findChild<QLineEdit *>("lineEdit_word")->setText("A");
        answerer.answer(QStringLiteral("确定"));
        dialog.findChild<QPushButton *>("pushButton_saveWord")->click();
        // Saving copies SimpleMode.xml into the plan folder as A's plan file and adds one text
        // row.
        QCOMPARE(answerer.texts.last(), QStringLiteral("保存预案成功！"));
        QCOMPARE(rows(dialog), (Rows{{"A", kText}}));
        QCOMPARE(readFile(PlanStore::planFile("A")), QByteArray("<texts/>"));
        QCOMPARE(PlanStore::load(), (QList<PlanStore::Entry>{{"A", kText}}));
        // The name stays for the next save.
        QCOMPARE(dialog.findChild<QLineEdit *>("lineEdit_word")->text(), QStringLiteral("A"));

        // Declining keeps the text plan, file and row.
        dialog.findChild<QLineEdit *>("lineEdit_price")->setText("A");
        // Declining the overwrite question leaves the row and the file just as they were.
        answerer.answer(QStringLiteral("否"));
        dialog.findChild<QPushButton *>("pushButton_savePrice")->click();
        QCOMPARE(answerer.titles.last(), QStringLiteral("询问"));
        QCOMPARE(answerer.texts.last(), QStringLiteral("预案‘A’已存在，确定覆盖吗？"));
        QCOMPARE(rows(dialog), (Rows{{"A", kText}}));
        QCOMPARE(readFile(PlanStore::planFile("A")), QByteArray("<texts/>"));

        // Two answers are queued, one for the overwrite question and one for the success notice.
        // pending() == 0 proves both boxes appeared.
        answerer.answer(QStringLiteral("是"));
        answerer.answer(QStringLiteral("确定"));
        dialog.findChild<QPushButton *>("pushButton_savePrice")->click();
        QCOMPARE(answerer.texts.last(), QStringLiteral("保存预案成功！"));
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(rows(dialog), (Rows{{"A", kPrice}}));
        QCOMPARE(readFile(PlanStore::planFile("A")), QByteArray("<prices/>"));
        QCOMPARE(PlanStore::load(), (QList<PlanStore::Entry>{{"A", kPrice}}));
    }

    // When a name is listed twice, overwriting it removes only its first row and appends the new
    // plan at the end. The second A keeps its place.
    void overwritingADuplicatedNameRemovesOnlyItsFirstRow()
    {
        writeFile(dataPath("timer.xml"), "<timer/>");
        PlanStore::save({{"A", kText}, {"B", kPrice}, {"A", kPrice}});
        PlanMng dialog(nullptr);
        QCOMPARE(rows(dialog), (Rows{{"A", kText}, {"B", kPrice}, {"A", kPrice}}));

        ModalAnswerer answerer;
        dialog.findChild<QLineEdit *>("lineEdit_timer")->setText("A");
        // Plan/A.xml does not exist, yet the listed plan A is still asked about.
        answerer.answer(QStringLiteral("是"));
        answerer.answer(QStringLiteral("确定"));
        dialog.findChild<QPushButton *>("pushButton_saveTimer")->click();
        QCOMPARE(answerer.texts.first(), QStringLiteral("预案‘A’已存在，确定覆盖吗？"));
        QCOMPARE(rows(dialog), (Rows{{"B", kPrice}, {"A", kPrice}, {"A", kTimer}}));
    }

    // Names containing a path separator or ".." are refused without any question, because no
    // listed plan has them. "A" is listed, so it is asked about first, which makes two boxes.
    void failedCopyKeepsTheOldPlan_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asked");
        QTest::newRow("slash") << QStringLiteral("a/b") << false;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
        QTest::newRow("path out") << QStringLiteral("../price") << false;
        // The plan file cannot be replaced (a folder stands in its way).
        QTest::newRow("blocked") << QStringLiteral("A") << true;
    }
    void failedCopyKeepsTheOldPlan()
    {
        QFETCH(QString, name);
        QFETCH(bool, asked);
        writeFile(dataPath("price.xml"), "<prices/>");
        writeFile(dataPath("timer.xml"), "<timer/>");
        // A folder named A.xml in the plan folder stops the copy for "A".
        QVERIFY(QDir().mkpath(PlanStore::planDir() + "/A.xml"));
        PlanStore::save({{"A", kPrice}});
        PlanMng dialog(nullptr);

        ModalAnswerer answerer;
        if (asked)
            answerer.answer(QStringLiteral("是"));
        answerer.answer(QStringLiteral("确定"));
        dialog.findChild<QLineEdit *>("lineEdit_timer")->setText(name);
        dialog.findChild<QPushButton *>("pushButton_saveTimer")->click();
        QCOMPARE(answerer.titles.last(), QStringLiteral("错误"));
        QCOMPARE(answerer.texts.last(),
                 QStringLiteral("保存预案失败，可能是权限不足，请使用管理员权限运行本程序！"));
        QCOMPARE(answerer.texts.size(), asked ? 2 : 1);
        QCOMPARE(rows(dialog), (Rows{{"A", kPrice}}));
        // "../price" must not reach the price mode's own file.
        QCOMPARE(readFile(dataPath("price.xml")), QByteArray("<prices/>"));
        QVERIFY(readFile(m_locations->logFile()).contains("PlanMng::SaveMode() ] copy file failed"));
    }

    // Column 2 holds the apply buttons, and row 1 is the price plan. Declining the question emits
    // nothing.
    void applyingAPlanAsksThenReloadsBeforeTheNotice()
    {
        PlanStore::save({{QStringLiteral("节日"), kText}, {QStringLiteral("工作日"), kPrice}});
        QDir().mkpath(PlanStore::planDir());
        writeFile(PlanStore::planFile(QStringLiteral("节日")), "<records/>");
        writeFile(PlanStore::planFile(QStringLiteral("工作日")), "<PriceRecords/>");
        PlanMng dialog(nullptr);
        QSignalSpy spy(&dialog, &PlanMng::PlanReLoad);
        ModalAnswerer answerer;

        answerer.answer(QStringLiteral("否"));
        button(dialog, 1, 2)->click();
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("确定使用预案‘工作日’覆盖当前的报价模式吗？")});
        QCOMPARE(spy.count(), 0);

        int reloadsWhenNoticeShown = -1;
        answerer.answer(QStringLiteral("是"));
        // The notice is handled by a callback. It records how many reloads were emitted by the
        // time the notice opens, which shows that PlanReLoad comes before "应用预案成功！".
        answerer.handle([&](QWidget *box) {
            reloadsWhenNoticeShown = int(spy.count());
            box->findChild<QPushButton *>()->click();
        });
        button(dialog, 1, 2)->click();
        QCOMPARE(answerer.texts.last(), QStringLiteral("应用预案成功！"));
        QCOMPARE(reloadsWhenNoticeShown, 1);
        QCOMPARE(spy.count(), 1);
        // The signal carries mode index 1 for a price plan and the full path of the plan file in
        // the data folder.
        QCOMPARE(spy.at(0).at(0).toInt(), 1);
        QCOMPARE(spy.at(0).at(1).toString(), m_locations->dataDir() + "/Plan/工作日.xml");

        answerer.answer(QStringLiteral("是"));
        answerer.answer(QStringLiteral("确定"));
        button(dialog, 0, 2)->click();
        QCOMPARE(spy.count(), 2);
        // Row 0 is the text plan, so index 0 is emitted.
        QCOMPARE(spy.at(1).at(0).toInt(), 0);
    }

    void applyingThroughTheSettingsPage()
    {
        PlanStore::save({{QStringLiteral("工作日"), kTimer}});
        QDir().mkpath(PlanStore::planDir());
        writeFile(PlanStore::planFile(QStringLiteral("工作日")), "<TimerRecords/>");
        Settings page;
        QSignalSpy spy(&page, &Settings::SignalPlanReLoad);
        ModalAnswerer answerer;
        QPointer<PlanMng> opened;
        // The first box to open is the plan manager itself, run modally by the settings page. The
        // apply click is deferred so that it runs inside the dialog's own modal loop, where the
        // boxes it opens can still be answered.
        answerer.handle([&](QWidget *dialog) {
            opened = qobject_cast<PlanMng *>(dialog);
            // Clicked once this handler has returned, so the boxes it opens are answered.
            QTimer::singleShot(0, dialog, [this, dialog] { button(dialog, 0, 2)->click(); });
        });
        answerer.answer(QStringLiteral("是"));
        answerer.handle([&](QWidget *box) {
            box->findChild<QPushButton *>()->click();
            // The dialog is rejected only after the notice handler has returned. This lets the
            // page's click handler finish and free the dialog.
            QTimer::singleShot(0, opened.data(), &QDialog::reject);
        });
        QTest::mouseClick(page.findChild<QPushButton *>("pushButton_showPlanManager"), Qt::LeftButton);
        QCOMPARE(answerer.titles, (QStringList{"预案管理", "询问", "提示"}));
        QCOMPARE(spy.count(), 1);
        // Index 2, since the plan is a timer plan.
        QCOMPARE(spy.at(0).at(0).toInt(), 2);
        QCOMPARE(spy.at(0).at(1).toString(), PlanStore::planFile(QStringLiteral("工作日")));
        // The page frees the dialog once it is closed.
        QVERIFY(opened.isNull());
    }

    // Nothing is applied from a plan whose file is gone or damaged (a mode
    // would take its defaults or an empty list, and save them as its own
    // file), nor from an entry of a type no mode has: the operator is told so
    // instead of being told it worked.
    void planThatCannotBeAppliedIsReportedAndLeftAlone_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("planFile"); // "-": no plan file
        QTest::addColumn<QString>("message");
        const QString gone = QStringLiteral("应用预案失败，预案文件不存在或已损坏！");
        QTest::newRow("file gone") << kPrice << QByteArray("-") << gone;
        // Truncated XML that cannot be parsed.
        QTest::newRow("file damaged") << kText << QByteArray("<records><record>半") << gone;
        // An empty file counts as damaged too.
        QTest::newRow("file empty") << kTimer << QByteArray("") << gone;
        QTest::newRow("unknown type") << QStringLiteral("其他模式") << QByteArray("<records/>")
                                      << QStringLiteral("应用预案失败，未知的预案类型！");
    }
    void planThatCannotBeAppliedIsReportedAndLeftAlone()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, planFile);
        QFETCH(QString, message);
        PlanStore::save({{QStringLiteral("节日"), type}});
        QDir().mkpath(PlanStore::planDir());
        if (planFile != "-")
            writeFile(PlanStore::planFile(QStringLiteral("节日")), planFile);
        PlanMng dialog(nullptr);
        QSignalSpy spy(&dialog, &PlanMng::PlanReLoad);
        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("是"));
        answerer.answer(QStringLiteral("确定"));
        button(dialog, 0, 2)->click();
        // Both queued answers were used: one for the question and one for the error box.
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(answerer.titles.last(), QStringLiteral("错误"));
        QCOMPARE(answerer.texts.last(), message);
        QVERIFY(readFile(m_locations->logFile()).contains("cannot apply plan"));
        // The plan stays listed: its file may come back, or be saved anew.
        QCOMPARE(rows(dialog), (Rows{{QStringLiteral("节日"), type}}));
    }

    // Even a declined deletion rewrites Plan.xml in the dialog's own layout of Plans and plan
    // elements. A confirmed deletion removes that plan's file and row and leaves the other plans
    // alone.
    void deletingAsksAndAlwaysRewritesTheList()
    {
        writeFile(dataPath("price.xml"), "<prices/>");
        QVERIFY(QDir().mkpath(PlanStore::planDir()));
        writeFile(PlanStore::planFile("A"), "<a/>");
        writeFile(PlanStore::planFile("B"), "<b/>");
        // A hand-edited list: a name that points outside the plan folder, and
        // a layout other than the one the dialog writes.
        writeFile(dataPath("Plan.xml"), "<list><p name=\"A\" type=\"报价模式\"/>"
                                        "<p name=\"B\" type=\"文字模式\"/>"
                                        "<p name=\"../price\" type=\"报价模式\"/></list>");
        PlanMng dialog(nullptr);
        ModalAnswerer answerer;

        answerer.answer(QStringLiteral("否"));
        button(dialog, 0, 3)->click();
        QCOMPARE(answerer.titles.last(), QStringLiteral("询问"));
        QCOMPARE(answerer.texts.last(), QStringLiteral("确定删除预案‘A’吗？"));
        QCOMPARE(rows(dialog).size(), 3);
        QVERIFY(QFile::exists(PlanStore::planFile("A")));
        QVERIFY(readFile(dataPath("Plan.xml")).startsWith("<Plans>\n    <plan name=\"A\""));

        answerer.answer(QStringLiteral("是"));
        button(dialog, 0, 3)->click();
        QVERIFY(!QFile::exists(PlanStore::planFile("A")));
        QVERIFY(QFile::exists(PlanStore::planFile("B")));
        // The "../price" entry of the hand-edited list is still shown and can be deleted.
        QCOMPARE(rows(dialog), (Rows{{"B", kText}, {"../price", kPrice}}));
        QCOMPARE(PlanStore::load().size(), 2);

        answerer.answer(QStringLiteral("是"));
        button(dialog, 1, 3)->click();
        QCOMPARE(rows(dialog), (Rows{{"B", kText}}));
        // Deleting "../price" removes only its row and leaves price.xml outside the plan folder
        // untouched.
        QCOMPARE(readFile(dataPath("price.xml")), QByteArray("<prices/>"));
    }

    // The buttons in the list are ordinary buttons to the keyboard: Escape
    // on one closes the dialog, Space clicks it.
    void keysOnTheRowButtons()
    {
        PlanStore::save({{"T", kTimer}, {"W", kText}});
        PlanMng dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("否"));
        // Row 1 is W, and column 3 holds its delete button.
        QPushButton *remove = button(dialog, 1, 3);
        remove->setFocus();
        QTest::keyClick(remove, Qt::Key_Space);
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("确定删除预案‘W’吗？")});
        QCOMPARE(ViewCells::rows(table(dialog)), 2);
        // Escape pressed on the focused row button reaches the dialog and rejects it.
        QTest::keyClick(remove, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void doubleClickOnANameFillsItsSaveField()
    {
        // X has a type no mode has, so double-clicking it fills no field.
        PlanStore::save({{"T", kTimer}, {"W", kText}, {"X", QStringLiteral("其他")}});
        PlanMng dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTableView *table = this->table(dialog);
        auto doubleClick = [table](int row, int column) {
            const QPoint at = table->visualRect(table->model()->index(row, column)).center();
            // A real double click: the press selects the cell, the second click
            // on the same cell is the double click.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        };
        auto edits = [&dialog] {
            QStringList texts;
            for (const char *name : {"lineEdit_word", "lineEdit_price", "lineEdit_timer"})
                texts << dialog.findChild<QLineEdit *>(name)->text();
            return texts;
        };

        // A double click on the type column fills nothing. Only the name column does, and it fills
        // the field of the row's own type (T, a timer plan, goes to lineEdit_timer).
        doubleClick(0, 1);
        QCOMPARE(edits(), (QStringList{"", "", ""}));
        doubleClick(0, 0);
        QCOMPARE(edits(), (QStringList{"", "", "T"}));
        doubleClick(1, 0);
        QCOMPARE(edits(), (QStringList{"W", "", "T"}));
        doubleClick(2, 0);
        QCOMPARE(edits(), (QStringList{"W", "", "T"}));
    }

    void anUnreadableListIsKeptAsideBeforeClosingRewritesIt()
    {
        // The plan element is never closed, so the list cannot be parsed.
        const QByteArray broken = "<Plans><plan name=\"A\" type=\"报价模式\"></Plans>";
        writeFile(dataPath("Plan.xml"), broken);
        {
            PlanMng dialog(nullptr);
            QCOMPARE(ViewCells::rows(table(dialog)), 0);
        }
        // Closing the dialog writes the empty list it had loaded. By then the broken file has been
        // kept aside under a Plan.xml.damaged-* name, byte for byte.
        QCOMPARE(readFile(dataPath("Plan.xml")), QByteArray("<Plans/>\n"));
        const QStringList kept = QDir(m_locations->dataDir()).entryList({"Plan.xml.damaged-*"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readFile(dataPath(kept.first())), broken);
    }

    void closingWritesTheList()
    {
        writeFile(dataPath("Plan.xml"), "<x><y name=\"A\" type=\"定时模式\"/></x>");
        // Creating and destroying the dialog is enough to rewrite the list. Elements named other
        // than Plans and plan are still read by their name and type attributes.
        delete new PlanMng(nullptr);
        QCOMPARE(readFile(dataPath("Plan.xml")),
                 QByteArray("<Plans>\n    <plan name=\"A\" type=\"定时模式\"/>\n</Plans>\n"));
    }

private:
    QString dataPath(const QString &name) const { return m_locations->dataDir() + '/' + name; }
    // The table is a QTableView even though its object name reads "tableWidget".
    static QTableView *table(QWidget &dialog) { return dialog.findChild<QTableView *>("tableWidget"); }
    static QPushButton *button(QWidget *dialog, int row, int column)
    {
        // The row buttons are editor widgets in the table's cells. The cast gives nullptr when the
        // cell holds anything other than a push button.
        return qobject_cast<QPushButton *>(ViewCells::editor(table(*dialog), row, column));
    }
    static QPushButton *button(QWidget &dialog, int row, int column) { return button(&dialog, row, column); }
    // Gives the name and type of each row. A row whose apply or delete button has the wrong text
    // gets an extra marker, so a comparison fails and shows which row it is.
    static Rows rows(QWidget &dialog)
    {
        QTableView *t = table(dialog);
        Rows result;
        for (int r = 0; r < ViewCells::rows(t); ++r) {
            result.append({ViewCells::text(t, r, 0), ViewCells::text(t, r, 1)});
            if (button(dialog, r, 2)->text() != QStringLiteral("应用") ||
                button(dialog, r, 3)->text() != QStringLiteral("删除"))
                result.last() << QStringLiteral("<wrong buttons>");
        }
        return result;
    }

    std::unique_ptr<TestLocations> m_locations;
};

QTEST_MAIN(PlanMngTest)
#include "PlanMngTest.moc"
