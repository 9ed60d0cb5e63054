// The price tab's table: start-up, price.xml through the tab, and editing.
#include "common/AppPaths.h"
#include "core/AppSettings.h"
#include "modes/price/PriceFile.h"
#include "modes/price/PriceMode.h"
#include "support/ModalAnswerer.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"
#include "widgets/MyMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QValidator>
#include <QtTest>

#include <memory>

namespace {

} // namespace

// Each private slot is run by QtTest as one test, with init before it and cleanup after it, so
// every test starts from its own locations, default settings and no open tab.
class PriceTableTest : public QObject
{
    Q_OBJECT

private slots:
    // Registers the ostrevan resource once, before any test, so resource paths used while the tab
    // is built resolve.
    void initTestCase();
    // The fresh TestLocations per test is what lets freshStartShowsAndSavesTheDefaults demand that
    // no price.xml exists yet.
    void init();
    // Order matters: notices are closed first, then the tab is deleted, which writes price.xml as
    // destructionSaves shows, and only then are the locations released.
    void cleanup();

    void freshStartShowsAndSavesTheDefaults();
    void destructionSaves();
    void loadedRowsReplaceTheTableAndSaveBackInOrder();
    void loadingNeverUnchecksTheLoopBox_data();
    void loadingNeverUnchecksTheLoopBox();
    void unreadableFileGivesAnEmptyTable_data();
    void unreadableFileGivesAnEmptyTable();
    void incompleteRowsAreNotWritten();
    void noSaveAfterARestore();
    void unwritableDataDirIsLogged();

    void priceEditorAcceptsOnlyPrices_data();
    void priceEditorAcceptsOnlyPrices();
    void leavingThePriceCellStoresTheNormalisedPrice_data();
    void leavingThePriceCellStoresTheNormalisedPrice();
    void returnInThePriceEditorClosesIt();
    void unitEditorOffersPresetsAndKeepsTypedUnits();
    void savingClosesOpenEditors();
    void doubleClickOnTextAndPauseRows();
    void insertRows();
    void insertWait();
    void deleteRows();
    void contextMenuAndShortcuts();
    void untickedRowsSurviveARestart();
    void deletionsAreUndoneNewestFirst();
    void rowsMoveUpAndDownWithTheirTicks();
    void nameConfirmedWithEnterIsSavedASecondLater();
    void ctrlSShowsSavedForTwoSeconds();
    void columnsFitTheTable();

private:
    // Deletes any tab already open before building the next, so calling it twice acts as a
    // restart: the old tab's destruction-time save lands before the new one reads price.xml.
    PriceMode *make();
    // Each finder looks the child up by object name on the current tab, so m_mode must be set by
    // make first; a missing child gives a null pointer.
    QTableView *table() const { return m_mode->findChild<QTableView *>("tableWidget"); }
    QCheckBox *loopBox() const { return m_mode->findChild<QCheckBox *>("checkBox_recycle"); }
    QTimer *saveTimer() const { return m_mode->findChild<QTimer *>("m_saveTimer"); }
    QString priceFile() const { return m_where->dataDir() + "/price.xml"; }
    // The rows the tab shows, as price.xml records (check boxes aside).
    QList<PriceRecord> rows() const;
    // Requires a pending save, as its QVERIFY states, and returns once the timer has fired and
    // stopped.
    void runSaveTimer();

    // m_where owns the per-test directories; m_mode is owned by the test and freed only by make,
    // cleanup or the tests that delete it themselves.
    std::unique_ptr<TestLocations> m_where;
    PriceMode *m_mode = nullptr;
};

void PriceTableTest::initTestCase()
{
    Q_INIT_RESOURCE(ostrevan);
}

void PriceTableTest::init()
{
    m_where = std::make_unique<TestLocations>();
    // Settings are a process-wide singleton, so without this reset a setting changed in one test
    // would reach the next.
    AppSettings::instance().resetToDefaults();
}

void PriceTableTest::cleanup()
{
    // A notice left open would hold the keyboard in the tests that follow.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Only message boxes are closed; other top-level widgets, such as a shown tab, are left to
        // the delete below.
        if (qobject_cast<MyMessageBox *>(w))
            w->close();
    }
    // Nulling the pointer keeps a second delete in make or cleanup harmless.
    delete m_mode;
    m_mode = nullptr;
    m_where.reset();
}

PriceMode *PriceTableTest::make()
{
    delete m_mode;
    // The tab is built with no parent, so nothing but this test class frees it.
    m_mode = new PriceMode(0x01000000);
    return m_mode;
}

// Reads the visible table back as records so tests can compare it with PriceFile lists by value.
QList<PriceRecord> PriceTableTest::rows() const
{
    QList<PriceRecord> out;
    QTableView *t = table();
    auto text = [t](int r, int c) { return ViewCells::text(t, r, c); };
    for (int r = 0; r < ViewCells::rows(t); ++r) {
        // A name cell spanning three columns marks a text row that covers name, price and unit;
        // for example default row 0 spans 3 and yields textRow, while row 1 spans 1 and yields
        // goods with its price and unit.
        if (t->columnSpan(r, 1) == 3)
            out << PriceRecord::textRow(text(r, 1));
        else
            out << PriceRecord::goods(text(r, 1), text(r, 2), text(r, 3));
    }
    return out;
}

void PriceTableTest::runSaveTimer()
{
    // Let the pending save run now instead of waiting for its second.
    QVERIFY(saveTimer()->isActive());
    // Restarting with a zero interval makes the timer fire on the next pass of the event loop,
    // which QTRY_VERIFY keeps turning until the timer has stopped.
    saveTimer()->start(0);
    QTRY_VERIFY(!saveTimer()->isActive());
}

void PriceTableTest::freshStartShowsAndSavesTheDefaults()
{
    // With no price.xml present, the tab must fall back to PriceFile::defaultRecords.
    QVERIFY(!QFile::exists(priceFile()));
    make();
    QTableView *t = table();

    QCOMPARE(t->model()->columnCount(), 5);
    QStringList headers;
    for (int c = 0; c < 5; ++c)
        headers << t->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{" ", "物品名称", "单价（元）", "单位", "index"}));
    // The index column exists in the model but is hidden from the operator.
    QVERIFY(t->isColumnHidden(4));
    QVERIFY(loopBox()->isChecked());
    QCOMPARE(m_mode->findChild<QPushButton *>("pushButton_play")->styleSheet(),
             QString("background-color:#DFF7F3"));
    QCOMPARE(m_mode->findChild<QPushButton *>("pushButton_pause")->styleSheet(),
             QString("background-color:#DFF7F3"));

    QCOMPARE(rows(), PriceFile::defaultRecords());
    // The bound of four matches the number of default records that rows() just compared equal.
    for (int r = 0; r < 4; ++r) {
        QVERIFY(t->model()->flags(t->model()->index(r, 0)) & Qt::ItemIsUserCheckable);
        QVERIFY(ViewCells::ticked(t, r));
    }
    // The text row spans name, price and unit and cannot be edited in place, while the goods row
    // below it can.
    QCOMPARE(t->columnSpan(0, 1), 3);
    QCOMPARE(t->columnSpan(1, 1), 1);
    QVERIFY(!(ViewCells::editable(t, 0, 1)));
    QVERIFY(ViewCells::editable(t, 1, 1));

    // The defaults reach the file one second later.
    QCOMPARE(saveTimer()->interval(), 1000);
    runSaveTimer();
    // The true argument matches the loop box, which starts checked.
    QCOMPARE(readFile(priceFile()), PriceFile::serialize(PriceFile::defaultRecords(), true));
}

void PriceTableTest::destructionSaves()
{
    make();
    ViewCells::setText(table(), 1, 1, QStringLiteral("冬瓜"));
    // No save timer is run here, so the file can only come from the tab's destruction.
    delete m_mode;
    m_mode = nullptr;
    // Reading back through PriceFile checks both that the file parses and that the edit reached
    // row 1.
    const PriceFile::Content saved = PriceFile::read(priceFile());
    QCOMPARE(saved.status, PriceFile::Status::Ok);
    QCOMPARE(saved.records.at(1).name, QStringLiteral("冬瓜"));
}

void PriceTableTest::loadedRowsReplaceTheTableAndSaveBackInOrder()
{
    make();
    // A plan file: any root and element names, prices kept as stored.
    const QString plan = m_where->dataDir() + "/plan.xml";
    // Elements are told apart by their attributes, not their names: name and price give a goods
    // row, text gives a text row, so the pause text loads as a plain text row.
    writeFile(plan, QStringLiteral("<Plan recycle=\"true\">\n"
                                   "  <a name=\"苹果\" price=\"007.5\" unit=\"一个\"/>\n"
                                   "  <b text=\"延时2分\"/>\n"
                                   "  <c text=\"新品上市\"/>\n"
                                   "  <d name=\"梨\" price=\"3\"/>\n"
                                   "</Plan>\n")
                        .toUtf8());
    m_mode->LoadFile(plan);
    // The price 007.5 stays as stored, unlike typing it into the price editor, which stores 7.5;
    // the missing unit becomes an empty string.
    const QList<PriceRecord> expected = {
        PriceRecord::goods(QStringLiteral("苹果"), "007.5", QStringLiteral("一个")),
        PriceRecord::textRow(QStringLiteral("延时2分")),
        PriceRecord::textRow(QStringLiteral("新品上市")),
        PriceRecord::goods(QStringLiteral("梨"), "3", QString()),
    };
    QCOMPARE(rows(), expected);
    // The plan carries no tick state, and every loaded row comes in ticked.
    for (int r = 0; r < ViewCells::rows(table()); ++r)
        QVERIFY(ViewCells::ticked(table(), r));

    // Saving writes to price.xml, not back to the plan, under a PriceRecords root with record
    // elements indented by four spaces.
    m_mode->SaveFile();
    const PriceFile::Content saved = PriceFile::read(priceFile());
    QCOMPARE(saved.records, expected);
    QVERIFY(saved.recycleOn);
    QVERIFY(readFile(priceFile()).startsWith("<PriceRecords recycle=\"true\">\n    <record name="));
}

// Loading can only ever tick the loop box: TRUE ticks it, while false, a missing attribute or an
// unrecognised value leave it as it was.
void PriceTableTest::loadingNeverUnchecksTheLoopBox_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("after");
    QTest::newRow("TRUE checks") << false << QByteArray("<r recycle=\"TRUE\"/>") << true;
    QTest::newRow("false leaves unchecked") << false << QByteArray("<r recycle=\"false\"/>") << false;
    QTest::newRow("missing leaves unchecked") << false << QByteArray("<r/>") << false;
    QTest::newRow("false leaves checked") << true << QByteArray("<r recycle=\"false\"/>") << true;
    QTest::newRow("nonsense leaves checked") << true << QByteArray("<r recycle=\"0\"/>") << true;
}

void PriceTableTest::loadingNeverUnchecksTheLoopBox()
{
    QFETCH(bool, before);
    QFETCH(QByteArray, file);
    QFETCH(bool, after);
    make();
    // The starting state is set by hand because make ticks the box by default.
    loopBox()->setChecked(before);
    const QString path = m_where->dataDir() + "/p.xml";
    writeFile(path, file);
    m_mode->LoadFile(path);
    QCOMPARE(loopBox()->isChecked(), after);
    // None of these files holds a row element, so every case also clears the default rows.
    QCOMPARE(ViewCells::rows(table()), 0);
}

void PriceTableTest::unreadableFileGivesAnEmptyTable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("keepsCopy");
    // Broken XML leaves a copy of its bytes beside price.xml; a file with no root element at all
    // gives an empty table without a copy.
    QTest::newRow("broken") << QByteArray("<PriceRecords><record text=\"a\"") << true;
    QTest::newRow("no element") << QByteArray("<!-- empty -->") << false;
}

void PriceTableTest::unreadableFileGivesAnEmptyTable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, keepsCopy);
    // The file is written before make so the tab's constructor is the one that reads it.
    writeFile(priceFile(), bytes);
    make();
    QCOMPARE(ViewCells::rows(table()), 0);
    QVERIFY(loopBox()->isChecked());
    // The copy's name has an unknown suffix, so it is found by wildcard and expected to be the
    // only match.
    const QStringList copies = QDir(m_where->dataDir()).entryList({"price.xml.damaged-*"}, QDir::Files);
    QCOMPARE(copies.size(), keepsCopy ? 1 : 0);
    if (keepsCopy)
        QCOMPARE(readFile(m_where->dataDir() + "/" + copies.at(0)), bytes);
    // Nothing to save is pending; the next save writes the empty table.
    QVERIFY(!saveTimer()->isActive());
    m_mode->SaveFile();
    // An empty table saves as a self-closing root carrying the loop box state.
    QCOMPARE(readFile(priceFile()), QByteArray("<PriceRecords recycle=\"true\"/>\n"));
}

void PriceTableTest::incompleteRowsAreNotWritten()
{
    // The file's recycle=false does not untick the box, since loading never unchecks it, so the
    // box is unticked by hand to get recycle=false in the output.
    writeFile(priceFile(), "<PriceRecords recycle=\"false\"/>");
    make();
    loopBox()->setChecked(false);
    m_mode->AddPriceRow(QStringLiteral("苹果"), QString(), QStringLiteral("一斤"));
    m_mode->AddTextRow(QStringLiteral("  \t "));
    m_mode->AddTextRow(QStringLiteral(" 欢迎 "));
    // With no current cell the inserted goods row goes to the top, so the price set just below
    // lands in that new row 0.
    ViewCells::setCurrent(table(), -1, -1);
    m_mode->InsertRow(); // a goods row whose name was never typed
    ViewCells::setText(table(), 0, 2, "1.00");
    m_mode->SaveFile();
    // Of the five rows only the trimmed text survives: the goods row without a price, the blank
    // text row and the goods row without a name are all left out.
    QCOMPARE(readFile(priceFile()), QByteArray("<PriceRecords recycle=\"false\">\n    <record text=\"") +
                                        QStringLiteral("欢迎").toUtf8() + "\"/>\n</PriceRecords>\n");
}

void PriceTableTest::noSaveAfterARestore()
{
    make();
    // Stands for a file put back from elsewhere after the tab was built, so any pending save of
    // the tab would overwrite it.
    const QByteArray restored("<PriceRecords recycle=\"true\"/>\n");
    writeFile(priceFile(), restored);
    // While the gate is held, neither the explicit save nor the destruction-time save writes the
    // file, so its bytes stay exactly as restored.
    m_mode->saveGate().hold();
    m_mode->SaveFile();
    delete m_mode;
    m_mode = nullptr;
    QCOMPARE(readFile(priceFile()), restored);
}

void PriceTableTest::unwritableDataDirIsLogged()
{
    make();
    // A regular file where the data directory should be.
    const QString blocker = m_where->workDir() + "/blocker";
    writeFile(blocker, "x");
    AppPaths::setDataDir(blocker + "/Quorvane");
    m_mode->SaveFile();
    QVERIFY(!QFile::exists(blocker + "/Quorvane/price.xml"));
    const QByteArray log = readFile(m_where->logFile());
    // The log is printed as the failure message so a mismatch shows what was actually logged.
    QVERIFY2(
        log.contains("PriceMode::SaveFile() ] create dir(" + (blocker + "/Quorvane").toUtf8() + ") failed"),
        log.constData());
    // The operator is told the list was not saved.
    QStringList notices;
    // Only visible message boxes count, so the notice must be shown and not merely created.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<MyMessageBox *>(w) && w->isVisible())
            notices << w->findChild<QLabel *>("label")->text();
    }
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().startsWith(QStringLiteral("保存price.xml失败")), qPrintable(notices.first()));
    // Pointing the data directory back lets the destruction-time save in cleanup write to the
    // test's own directory.
    AppPaths::setDataDir(m_where->dataDir());
}

// Prices take up to seven integer digits and two decimals; a bare integer is Intermediate until it
// reaches seven digits, as 5 and 9999999 show, while signs and letters are Invalid.
void PriceTableTest::priceEditorAcceptsOnlyPrices_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("state");
    QTest::newRow("5.0") << "5.0" << int(QValidator::Acceptable);
    QTest::newRow("12.5") << "12.5" << int(QValidator::Acceptable);
    QTest::newRow(".5") << ".5" << int(QValidator::Acceptable);
    QTest::newRow("9999999") << "9999999" << int(QValidator::Acceptable);
    QTest::newRow("1234567.89") << "1234567.89" << int(QValidator::Acceptable);
    QTest::newRow("5 waits for more") << "5" << int(QValidator::Intermediate);
    QTest::newRow("5. waits for more") << "5." << int(QValidator::Intermediate);
    QTest::newRow("empty") << "" << int(QValidator::Intermediate);
    QTest::newRow("eight digits") << "12345678" << int(QValidator::Invalid);
    QTest::newRow("three decimals") << "1.234" << int(QValidator::Invalid);
    QTest::newRow("letters") << "a" << int(QValidator::Invalid);
    QTest::newRow("negative") << "-1.00" << int(QValidator::Invalid);
}

void PriceTableTest::priceEditorAcceptsOnlyPrices()
{
    QFETCH(QString, input);
    QFETCH(int, state);
    make();
    // A double-click on a goods row's price cell opens a line editor that starts with the cell's
    // current price.
    m_mode->ProcessTableDoubleClick(1, 2);
    auto *edit = qobject_cast<QLineEdit *>(ViewCells::editor(table(), 1, 2));
    QVERIFY(edit);
    QCOMPARE(edit->text(), QString("1.98"));
    int pos = 0;
    // validate takes its arguments by reference, so the cursor position needs a variable even
    // though it is not checked.
    QCOMPARE(int(edit->validator()->validate(input, pos)), state);
}

// On leaving the editor a whole number gains two decimals (5 becomes 5.00), leading zeros go
// (007.5 becomes 7.5), a lone decimal point gains a leading zero (.5 becomes 0.5), and an
// Intermediate entry such as 5. is stored as typed.
void PriceTableTest::leavingThePriceCellStoresTheNormalisedPrice_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("5") << "5"
                       << "5.00";
    QTest::newRow(".5") << ".5"
                        << "0.5";
    QTest::newRow("007.5") << "007.5"
                           << "7.5";
    QTest::newRow("5.") << "5."
                        << "5.";
}

void PriceTableTest::leavingThePriceCellStoresTheNormalisedPrice()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    make();
    // The tab is shown so key clicks reach a real editor and moving the current cell can close it.
    m_mode->show();
    QTableView *t = table();
    ViewCells::setCurrent(t, 2, 2);
    m_mode->ProcessTableDoubleClick(2, 2);
    // No save while the editor is open.
    QCOMPARE(saveTimer()->interval(), 1000000);
    auto *edit = qobject_cast<QLineEdit *>(ViewCells::editor(t, 2, 2));
    QVERIFY(edit);
    edit->clear();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), typed);

    // Moving the current cell to another row closes the editor and commits its text through the
    // normalisation.
    ViewCells::setCurrent(t, 0, 1);
    QVERIFY(!ViewCells::editor(t, 2, 2));
    QCOMPARE(ViewCells::text(t, 2, 2), stored);
    QCOMPARE(saveTimer()->interval(), 1000);
    runSaveTimer();
    // The price is checked after reading the file back, so normalisation reaches the saved file as
    // well as the cell.
    QCOMPARE(PriceFile::read(priceFile()).records.at(2).price, stored);
}

void PriceTableTest::returnInThePriceEditorClosesIt()
{
    make();
    m_mode->show();
    QTableView *t = table();
    ViewCells::setCurrent(t, 1, 2);
    m_mode->ProcessTableDoubleClick(1, 2);
    auto *edit = qobject_cast<QLineEdit *>(ViewCells::editor(t, 1, 2));
    QVERIFY(edit);
    edit->clear();

    // Return on a partial price does nothing; the editor stays.
    QTest::keyClicks(edit, "12");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(ViewCells::editor(t, 1, 2), edit);

    QTest::keyClicks(edit, ".5");
    // 12.5 is Acceptable, so Return commits, leaves row 1 current and selected, and queues the
    // one-second save.
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(!ViewCells::editor(t, 1, 2));
    QCOMPARE(ViewCells::text(t, 1, 2), QString("12.5"));
    QCOMPARE(ViewCells::currentRow(t), 1);
    QVERIFY(t->selectionModel()->isRowSelected(1, QModelIndex()));
    QCOMPARE(saveTimer()->interval(), 1000);
    QVERIFY(saveTimer()->isActive());
}

void PriceTableTest::unitEditorOffersPresetsAndKeepsTypedUnits()
{
    make();
    QTableView *t = table();
    // Collects the combo entries in order so the whole preset list can be compared at once.
    auto entries = [](QComboBox *c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    };

    ViewCells::setCurrent(t, 1, 3);
    m_mode->ProcessTableDoubleClick(1, 3);
    QCOMPARE(saveTimer()->interval(), 1000000);
    auto *combo = qobject_cast<QComboBox *>(ViewCells::editor(t, 1, 3));
    QVERIFY(combo);
    QVERIFY(combo->isEditable());
    // The first entry is empty so a unit can be cleared; the editor opens on the entry matching
    // the cell.
    QCOMPARE(entries(combo), (QStringList{"", "一斤", "一两", "一个", "一打", "半打", "三斤", "三个", "一袋",
                                          "一盒", "一瓶", "一箱", "一包", "公斤"}));
    QCOMPARE(combo->currentText(), QString("一斤"));

    // Surrounding spaces are trimmed when the typed unit is committed.
    combo->setEditText(QStringLiteral(" 一捆 "));
    ViewCells::setCurrent(t, 0, 1);
    QVERIFY(!ViewCells::editor(t, 1, 3));
    QCOMPARE(ViewCells::text(t, 1, 3), QString("一捆"));

    // The typed unit comes back as an extra entry.
    ViewCells::setCurrent(t, 1, 3);
    m_mode->ProcessTableDoubleClick(1, 3);
    combo = qobject_cast<QComboBox *>(ViewCells::editor(t, 1, 3));
    // A unit outside the presets is appended after the 14 presets as entry 14 and selected, so
    // reopening shows it.
    QCOMPARE(combo->count(), 15);
    QCOMPARE(combo->itemText(14), QString("一捆"));
    QCOMPARE(combo->currentIndex(), 14);
    // Returns the committed unit for row 1, here the typed 一捆.
    QCOMPARE(m_mode->FinishUnitEdit(1), QString("一捆"));

    // An empty cell starts on the empty entry.
    ViewCells::setCurrent(t, -1, -1);
    // The new row goes first because there is no current cell, and its empty unit selects the
    // empty entry with no extra one added.
    m_mode->InsertRow();
    m_mode->ProcessTableDoubleClick(0, 3);
    combo = qobject_cast<QComboBox *>(ViewCells::editor(t, 0, 3));
    QCOMPARE(combo->count(), 14);
    QCOMPARE(combo->currentIndex(), 0);
}

void PriceTableTest::savingClosesOpenEditors()
{
    make();
    QTableView *t = table();
    ViewCells::setCurrent(t, 1, 2);
    m_mode->ProcessTableDoubleClick(1, 2);
    // Two editors are opened, one per cell, to show that a single save commits both.
    qobject_cast<QLineEdit *>(ViewCells::editor(t, 1, 2))->setText("3");
    m_mode->ProcessTableDoubleClick(2, 3);
    qobject_cast<QComboBox *>(ViewCells::editor(t, 2, 3))->setEditText(QStringLiteral("一打"));
    m_mode->SaveFile();
    QVERIFY(!ViewCells::editor(t, 1, 2));
    QVERIFY(!ViewCells::editor(t, 2, 3));
    const QList<PriceRecord> saved = PriceFile::read(priceFile()).records;
    // The price typed as 3 is stored as 3.00, the same normalisation as leaving the cell.
    QCOMPARE(saved.at(1).price, QString("3.00"));
    QCOMPARE(saved.at(2).unit, QString("一打"));
}

void PriceTableTest::doubleClickOnTextAndPauseRows()
{
    make();
    QTableView *t = table();
    // Answers queued modal dialogs in order; pending counts queued answers not yet used.
    ModalAnswerer answerer;

    // A pause row opens nothing: the queued answer stays unused.
    answerer.answer("放弃（&Q）");
    // The timer is stopped first so isActive afterwards shows whether the double-click itself
    // asked for a save.
    saveTimer()->stop();
    m_mode->ProcessTableDoubleClick(3, 1);
    QCOMPARE(answerer.pending(), 1);
    QCOMPARE(ViewCells::text(t, 3, 1), QString("延时5秒"));
    QVERIFY(!saveTimer()->isActive());

    // A text row opens the text dialog; cancelling changes nothing.
    m_mode->ProcessTableDoubleClick(0, 1);
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.titles, QStringList{"编辑"});
    QCOMPARE(ViewCells::text(t, 0, 1), QString("欢迎光临，本店周年庆特大优惠，优惠信息如下"));
    QCOMPARE(saveTimer()->interval(), 1000);

    // Saving it stores the trimmed text.
    answerer.handle([](QWidget *dialog) {
        dialog->findChild<QTextEdit *>("textEdit")->setPlainText(QStringLiteral("  早上好\n"));
        dialog->findChild<QPushButton *>("okButton")->click();
    });
    m_mode->ProcessTableDoubleClick(0, 1);
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(ViewCells::text(t, 0, 1), QString("早上好"));
    QCOMPARE(ViewCells::currentRow(t), 0);
    QCOMPARE(saveTimer()->interval(), 1000);
    QVERIFY(saveTimer()->isActive());
}

void PriceTableTest::insertRows()
{
    make();
    QTableView *t = table();

    // InsertRow puts an empty goods row below the current one and makes it current: from row 1 the
    // new row is row 2 and the old row 2 moves to row 3.
    ViewCells::setCurrent(t, 1, 1);
    m_mode->InsertRow();
    QCOMPARE(ViewCells::rows(t), 5);
    QCOMPARE(ViewCells::currentRow(t), 2);
    QVERIFY(!ViewCells::has(t, 2, 1));
    QCOMPARE(t->columnSpan(2, 1), 1);
    QVERIFY(ViewCells::ticked(t, 2));
    QCOMPARE(ViewCells::text(t, 3, 1), QString("哈密瓜"));

    // The text row also goes below the current row, now row 2, so it lands at row 3, has an item,
    // and cannot be edited in place.
    m_mode->InsertTextRow();
    QCOMPARE(ViewCells::currentRow(t), 3);
    QCOMPARE(t->columnSpan(3, 1), 3);
    QVERIFY(ViewCells::has(t, 3, 1));
    QVERIFY(!(ViewCells::editable(t, 3, 1)));
    QVERIFY(ViewCells::ticked(t, 3));
    // Spans of the rows below moved with them.
    QCOMPARE(t->columnSpan(5, 1), 3);
    QCOMPARE(ViewCells::text(t, 5, 1), QString("延时5秒"));

    // Without a current row, the new row goes first.
    ViewCells::setCurrent(t, -1, -1);
    m_mode->InsertTextRow();
    QCOMPARE(ViewCells::currentRow(t), 0);
    QCOMPARE(t->columnSpan(0, 1), 3);
    QCOMPARE(ViewCells::text(t, 1, 1), QString("欢迎光临，本店周年庆特大优惠，优惠信息如下"));
}

void PriceTableTest::insertWait()
{
    make();
    QTableView *t = table();
    ModalAnswerer answerer;

    ViewCells::setCurrent(t, 0, 1);
    // Cancelling the pause dialog inserts nothing, so the four default rows remain.
    answerer.answer("取消");
    m_mode->InsertWait();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(ViewCells::rows(t), 4);

    saveTimer()->stop();
    // The dialog's number and choice build the pause text, and the row goes below the current row
    // 0, becoming row 1 with a three-column span and a tick.
    answerer.handle([](QWidget *dialog) {
        dialog->findChild<QLineEdit *>("lineEdit")->setText("7");
        dialog->findChild<QComboBox *>("comboBox")->setCurrentIndex(1);
        dialog->findChild<QPushButton *>("okButton")->click();
    });
    m_mode->InsertWait();
    QCOMPARE(ViewCells::rows(t), 5);
    QCOMPARE(ViewCells::currentRow(t), 1);
    QCOMPARE(ViewCells::text(t, 1, 1), QString("延时7分"));
    QCOMPARE(t->columnSpan(1, 1), 3);
    QVERIFY(ViewCells::ticked(t, 1));
    QCOMPARE(saveTimer()->interval(), 1000);
    QVERIFY(saveTimer()->isActive());
}

void PriceTableTest::deleteRows()
{
    make();
    QTableView *t = table();
    ModalAnswerer answerer;

    // Stopping the timer first shows that the deletion itself queued the save.
    saveTimer()->stop();
    ViewCells::setCurrent(t, 1, 1);
    // DelItem removes the current row without asking, so row 1 goes and the row below moves up.
    m_mode->DelItem();
    QCOMPARE(ViewCells::rows(t), 3);
    QCOMPARE(ViewCells::text(t, 1, 1), QString("哈密瓜"));
    QVERIFY(saveTimer()->isActive());

    // DelAll asks first under a warning title; a No answer leaves all three rows.
    answerer.answer("否");
    m_mode->DelAll();
    QCOMPARE(ViewCells::rows(t), 3);
    QCOMPARE(answerer.titles, QStringList{"警告"});
    QCOMPARE(answerer.texts, QStringList{"请确认是否要删除所有记录？"});

    saveTimer()->stop();
    answerer.answer("是");
    m_mode->DelAll();
    QCOMPARE(ViewCells::rows(t), 0);
    QVERIFY(saveTimer()->isActive());
    runSaveTimer();
    // After deleting everything the file holds only the empty root with the loop state.
    QCOMPARE(readFile(priceFile()), QByteArray("<PriceRecords recycle=\"true\"/>\n"));
}

void PriceTableTest::contextMenuAndShortcuts()
{
    make();
    QTableView *t = table();
    // The actions added to the table form its right-click menu, in this order.
    QCOMPARE(t->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList texts;
    for (QAction *a : t->actions())
        texts << a->text();
    QCOMPARE(texts, (QStringList{"删除选中行", "删除所有行", "插入报价", "插入文字", "插入延时", "上移",
                                 "下移", "查看读音"}));

    ViewCells::setCurrent(t, -1, -1);
    // The insert-goods action behaves like InsertRow: with no current row it adds an empty row at
    // the top.
    t->actions().at(2)->trigger(); // 插入报价
    QCOMPARE(ViewCells::rows(t), 5);
    QVERIFY(!ViewCells::has(t, 0, 1));

    m_mode->show();
    // Key shortcuts only reach the table once the window is active.
    m_mode->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_mode));

    // Delete removes the current row.
    t->setFocus();
    ViewCells::setCurrent(t, 2, 1);
    const QString below = ViewCells::text(t, 3, 1);
    // Delete removes current row 2 and the row below takes its place.
    QTest::keyClick(t, Qt::Key_Delete);
    QCOMPARE(ViewCells::rows(t), 4);
    QCOMPARE(ViewCells::text(t, 2, 1), below);

    // Ctrl+S writes at once.
    saveTimer()->stop();
    QVERIFY(!QFile::exists(priceFile()));
    QTest::keyClick(t, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(QFile::exists(priceFile()));
    // Five rows less the deleted one leave four, and the empty goods row inserted at the top is
    // not written, so three records remain.
    QCOMPARE(PriceFile::read(priceFile()).records.size(), 3);
}

void PriceTableTest::untickedRowsSurviveARestart()
{
    make();
    saveTimer()->stop();
    // The tick is cleared through the view, as the operator would.
    ViewCells::tick(table(), 2, false); // 哈密瓜
    // Unticking is an edit like any other.
    QCOMPARE(saveTimer()->interval(), 1000);
    runSaveTimer();

    // Each record keeps its tick, so only row 2 is saved unticked.
    const QList<PriceRecord> saved = PriceFile::read(priceFile()).records;
    QCOMPARE(saved.size(), 4);
    for (int row = 0; row < saved.size(); ++row)
        QCOMPARE(saved.at(row).checked, row != 2);

    // A second make deletes the first tab and reloads price.xml, standing in for a restart.
    make();
    QCOMPARE(ViewCells::rows(table()), 4);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(ViewCells::ticked(table(), row), row != 2);
}

void PriceTableTest::deletionsAreUndoneNewestFirst()
{
    make();
    QTableView *t = table();
    ModalAnswerer answerer;
    // The defaults are the welcome text, two goods rows and the pause row, in that order.
    const QList<PriceRecord> original = rows();
    ViewCells::tick(t, 1, false);

    ViewCells::setCurrent(t, 1, 1);
    // Deleting row 1 and then row 2 leaves the welcome row and the second goods row.
    m_mode->DelItem(); // 西瓜, unticked
    ViewCells::setCurrent(t, 2, 1);
    m_mode->DelItem(); // 延时5秒
    QCOMPARE(ViewCells::rows(t), 2);

    // Undo restores the newest deletion first: the pause row returns to row 2 with its span.
    m_mode->undoDelete();
    QCOMPARE(ViewCells::rows(t), 3);
    QCOMPARE(ViewCells::text(t, 2, 1), QString("延时5秒"));
    QCOMPARE(t->columnSpan(2, 1), 3);
    // The older deletion returns to row 1 unticked and becomes current again.
    m_mode->undoDelete();
    QCOMPARE(rows(), original);
    QVERIFY(!ViewCells::ticked(t, 1));
    QCOMPARE(ViewCells::currentRow(t), 1);
    // Nothing more to undo.
    m_mode->undoDelete();
    QCOMPARE(rows(), original);

    answerer.answer("是");
    m_mode->DelAll();
    QCOMPARE(ViewCells::rows(t), 0);
    // Clearing all rows is undone as one step that brings back all four.
    m_mode->undoDelete();
    QCOMPARE(rows(), original);
    // The timer must be active here, so the clear or the undo queued a save.
    runSaveTimer();
    QCOMPARE(PriceFile::read(priceFile()).records.size(), 4);

    // Ctrl+Z reaches the page from anywhere in its window.
    m_mode->show();
    m_mode->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_mode));
    t->setFocus();
    ViewCells::setCurrent(t, 0, 1);
    // Delete and Ctrl+Z pressed on the table undo each other once the window is active.
    QTest::keyClick(t, Qt::Key_Delete);
    QCOMPARE(ViewCells::rows(t), 3);
    QTest::keyClick(t, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(rows(), original);

    // A reloaded list does not take back rows of the list before it.
    ViewCells::setCurrent(t, 0, 1);
    m_mode->DelItem();
    // Loading a file empties the undo history, so undo after it changes nothing.
    m_mode->LoadFile(priceFile());
    const int loaded = ViewCells::rows(t);
    m_mode->undoDelete();
    QCOMPARE(ViewCells::rows(t), loaded);
}

void PriceTableTest::rowsMoveUpAndDownWithTheirTicks()
{
    make();
    QTableView *t = table();
    // Lists each row by its name or, for text rows, its text, to show the order.
    auto names = [this] {
        QStringList out;
        for (const PriceRecord &r : rows())
            out << (r.isText ? r.text : r.name);
        return out;
    };
    const QString welcome = QStringLiteral("欢迎光临，本店周年庆特大优惠，优惠信息如下");
    // The welcome row is unticked so its tick can be seen moving with it.
    ViewCells::tick(t, 0, false);

    ViewCells::setCurrent(t, 0, 1);
    saveTimer()->stop();
    // Moving down swaps the current row with the next one; span, tick and the other cells travel,
    // and the current row follows to row 1.
    m_mode->moveRowDown();
    QCOMPARE(names(), (QStringList{"西瓜", welcome, "哈密瓜", "延时5秒"}));
    QCOMPARE(ViewCells::currentRow(t), 1);
    QCOMPARE(t->columnSpan(1, 1), 3);
    QCOMPARE(t->columnSpan(0, 1), 1);
    QVERIFY(!ViewCells::ticked(t, 1));
    QVERIFY(ViewCells::ticked(t, 0));
    QCOMPARE(ViewCells::text(t, 0, 2), QString("1.98"));
    QVERIFY(saveTimer()->isActive());

    ViewCells::setCurrent(t, 3, 1);
    // Moving the last row down changes nothing.
    m_mode->moveRowDown(); // already last
    QCOMPARE(ViewCells::currentRow(t), 3);
    // The goods row at 3 and the pause row at 2 swap places.
    m_mode->moveRowUp();
    QCOMPARE(names(), (QStringList{"西瓜", welcome, "延时5秒", "哈密瓜"}));
    ViewCells::setCurrent(t, 0, 1);
    // Moving the first row up changes nothing.
    m_mode->moveRowUp(); // already first
    QCOMPARE(names(), (QStringList{"西瓜", welcome, "延时5秒", "哈密瓜"}));

    runSaveTimer();
    const QList<PriceRecord> saved = PriceFile::read(priceFile()).records;
    QCOMPARE(saved.size(), 4);
    QCOMPARE(saved.at(0).name, QString("西瓜"));
    QCOMPARE(saved.at(3).name, QString("哈密瓜"));
    // The welcome row now at 1 was saved unticked.
    QVERIFY(!saved.at(1).checked);
}

void PriceTableTest::nameConfirmedWithEnterIsSavedASecondLater()
{
    make();
    QTableView *t = table();
    m_mode->show();
    m_mode->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_mode));
    ViewCells::setCurrent(t, 1, 1);
    m_mode->ProcessTableDoubleClick(1, 1);
    // The double-click on a name cell opens no editor of its own, so the view's editor is opened
    // directly and found through keyboard focus.
    t->edit(t->model()->index(1, 1));
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->text(), QString("西瓜"));
    // The timer is stopped so an active timer later can only come from the commit.
    saveTimer()->stop();
    editor->setText(QStringLiteral("冬瓜"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on its next turn of the event loop.
    QTRY_COMPARE(ViewCells::text(t, 1, 1), QString("冬瓜"));
    // The cell is still current: only the edit itself can have asked for the save.
    QCOMPARE(ViewCells::currentRow(t), 1);
    QCOMPARE(saveTimer()->interval(), 1000);
    runSaveTimer();
    QCOMPARE(PriceFile::read(priceFile()).records.at(1).name, QString("冬瓜"));
}

void PriceTableTest::ctrlSShowsSavedForTwoSeconds()
{
    make();
    QTableView *t = table();
    // A fixed size gives the sign room to be shown.
    m_mode->resize(600, 400);
    m_mode->show();
    m_mode->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_mode));
    t->setFocus();
    // The sign does not exist until the first Ctrl+S creates it.
    QVERIFY(!m_mode->findChild<QLabel *>("savedSign"));

    QTest::keyClick(t, Qt::Key_S, Qt::ControlModifier);
    auto *sign = m_mode->findChild<QLabel *>("savedSign");
    QVERIFY(sign);
    QVERIFY(sign->isVisible());
    QCOMPARE(sign->text(), QString("已保存"));
    auto *timer = m_mode->findChild<QTimer *>("savedSignTimer");
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 2000);
    // Firing the two-second timer at once hides the sign.
    timer->start(0);
    QTRY_VERIFY(!sign->isVisible());

    // A save that fails shows its own notice, never the sign.
    const QString blocker = m_where->workDir() + "/blocker";
    writeFile(blocker, "x");
    AppPaths::setDataDir(blocker + "/Quorvane");
    QTest::keyClick(t, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!sign->isVisible());
}

void PriceTableTest::columnsFitTheTable()
{
    make();
    m_mode->resize(727, 506);
    m_mode->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_mode));
    QTableView *t = table();
    // Tick, price and unit columns keep fixed widths, and the name column takes the rest: table
    // width minus vertical header, 16, 90, 70 and 5.
    QCOMPARE(t->columnWidth(0), 16);
    QCOMPARE(t->columnWidth(2), 90);
    QCOMPARE(t->columnWidth(3), 70);
    QCOMPARE(t->columnWidth(1), t->width() - t->verticalHeader()->width() - 16 - 90 - 70 - 5);

    // Narrowing the tab narrows the name column first.
    const int nameBefore = t->columnWidth(1);
    // With the other widths fixed, 100 pixels less width come out of the name column only; QTRY
    // waits for the resize to be laid out.
    m_mode->resize(627, 506);
    QTRY_COMPARE(t->columnWidth(1), nameBefore - 100);
}

// Creates the application object and runs every private slot; the moc include is needed because
// the Q_OBJECT class lives in this source file.
QTEST_MAIN(PriceTableTest)
#include "PriceTableTest.moc"
