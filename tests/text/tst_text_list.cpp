// The text tab's list: loading and saving its file, and the edits that change
// the rows (delete, delete all, edit, insert a pause).
#include "common/SaveGate.h"
#include "core/AnnouncementLength.h"
#include "core/AppSettings.h"
#include "modes/text/SimplePlay.h"
#include "modes/text/TextListFile.h"
#include "modes/text/TextRowDelegate.h"
#include "support/ModalAnswerer.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"
#include "widgets/MyMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// Resource paths of the two row icons; pauseIcons compares each row's icon against these images,
// the wait image marking pause rows and the input image marking text rows.
const char *const kWait = ":/image/wait.png";
const char *const kText = ":/image/input.jpg";

// Looks the list up by object name; findChild gives null if the name changes, and the helpers
// below would then fail on their first use of it.
QListView *listOf(SimplePlay &sp)
{
    return sp.findChild<QListView *>(QStringLiteral("listWidget_Record"));
}

// The tests read a running save timer as "a deferred save is pending" and a stopped one as
// "nothing left to write".
QTimer *saveTimerOf(SimplePlay &sp)
{
    return sp.findChild<QTimer *>(QStringLiteral("m_saveTimer"));
}

// Reads the shown text of every row, top to bottom; an empty list gives an empty QStringList,
// which compares equal to QStringList().
QStringList texts(SimplePlay &sp)
{
    QStringList out;
    QListView *list = listOf(sp);
    for (int i = 0; i < ViewCells::rows(list); ++i)
        out << ViewCells::text(list, i);
    return out;
}

// Collects the Qt::UserRole value of every row; these are the ids that DelRecord reports and that
// the tests expect never to be reused.
QList<int> ids(SimplePlay &sp)
{
    QList<int> out;
    QListView *list = listOf(sp);
    for (int i = 0; i < ViewCells::rows(list); ++i)
        out << list->model()->index(i, 0).data(Qt::UserRole).toInt();
    return out;
}

// Renders the icon at 16 by 16 so that two icons can be compared by their pixels rather than by
// QIcon identity.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

// True for rows showing the pause icon, false for the text icon.
QList<bool> pauseIcons(SimplePlay &sp)
{
    QList<bool> out;
    const QImage wait = iconImage(QIcon(QString::fromLatin1(kWait)));
    const QImage text = iconImage(QIcon(QString::fromLatin1(kText)));
    QListView *list = listOf(sp);
    for (int i = 0; i < ViewCells::rows(list); ++i) {
        // Asks the delegate which icon it would paint for the row, so the check needs no drawing;
        // the cast expects the list's delegate to be a TextRowDelegate.
        const QImage img = iconImage(
            qobject_cast<TextRowDelegate *>(list->itemDelegate())->iconFor(list->model()->index(i, 0)));
        // This only warns; a row matching neither image still counts as text, and the caller's
        // comparison is then what fails.
        if (img != wait && img != text)
            qWarning("row %d has neither icon", i);
        out << (img == wait);
    }
    return out;
}

// Takes the first argument of each recorded emission, in emission order; for DelRecord this is the
// id of each removed row.
QList<int> intsOf(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toInt();
    return out;
}

// Rows a fresh install shows when there is no data file; freshListSaysTheShopName expects the
// second row to change with the configured shop name.
const QStringList kDefaultRows = {
    QStringLiteral("各位同事早上好，我们的超市马上就要开始营业了，请大家做好准备"),
    QStringLiteral("欢迎光临Fenwarde超市，为感谢新老客户，现推出店庆活动，欢迎选购"),
    QStringLiteral("各位同事辛苦了!今天我们的营业时间就要到了，请大家做好准备"),
};
} // namespace

// Each test gets a new TestLocations and default settings in init, so files, logs and settings
// from one test cannot reach the next.
class TextListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registers the compiled resources so that kWait and kText can be loaded as icons.
        Q_INIT_RESOURCE(ostrevan);
        // The two icons must be told apart for the icon checks to mean anything.
        QVERIFY(iconImage(QIcon(QString::fromLatin1(kWait))) != iconImage(QIcon(QString::fromLatin1(kText))));
    }
    void init()
    {
        // Created before any SimplePlay in the test; its dataDir and logFile are where the tab
        // reads, writes and logs, and cleanup drops them after each test.
        m_loc = std::make_unique<TestLocations>();
        // Undoes setting changes such as the shopName set by freshListSaysTheShopName.
        AppSettings::instance().resetToDefaults();
    }
    void cleanup() { m_loc.reset(); }

    void freshInstallShowsDefaultsAndSavesThemASecondLater();
    void loadFile_data();
    void loadFile();
    void specialCharactersSurviveSaveAndLoad();
    void deletingRowsReportsTheirIds();
    void burstOfEditsIsWrittenOnceAfterTheLast();
    void restoreFlagStopsEverySave();
    void destructorSaves();
    void damagedListIsKeptBeforeItIsWrittenOver();
    void deleteAllAsksFirst();
    void editRow_data();
    void editRow();
    void insertWait_data();
    void insertWait();
    void longRowsWrapToTheListWidth();
    void rowsOfOneKindShareOneIcon();
    void deletionsAreUndoneNewestFirst();
    void rowsMoveUpAndDown();
    void freshListSaysTheShopName();
    void tooLongTextIsRefusedWhereItIsEntered();

private:
    // The file the tab loads when it is constructed and the file it saves to.
    QString dataFile() const { return m_loc->dataDir() + "/SimpleMode.xml"; }
    // Stops the whole run on a failed or short write, so that no test goes on with a half-written
    // fixture.
    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        const QString path = m_loc->dataDir() + '/' + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // A missing log gives empty bytes, so the contains checks fail instead of crashing.
    QByteArray logText() const
    {
        QFile f(m_loc->logFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Seeds the data file in the same format the tab writes; an empty rows list still gives a
    // valid file, but one with no records.
    QString writeRows(const QStringList &rows, bool recycle = false) const
    {
        return writeFile("SimpleMode.xml", TextListFile::print(recycle, rows));
    }

    std::unique_ptr<TestLocations> m_loc;
};

void TextListTest::freshInstallShowsDefaultsAndSavesThemASecondLater()
{
    // With no data file written, the tab must fall back to the default rows, with ids 0 to 2.
    SimplePlay sp(0);
    QCOMPARE(texts(sp), kDefaultRows);
    QCOMPARE(pauseIcons(sp), QList<bool>({false, false, false}));
    QCOMPARE(ids(sp), QList<int>({0, 1, 2}));
    // Nothing is written during construction; only the timer holds the save.
    QVERIFY(!QFile::exists(dataFile()));
    QVERIFY(saveTimerOf(sp)->isActive());

    // Waits up to 3 s for the save the timer performs.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dataFile()), 3000);
    QFile f(dataFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The written file starts with the records root, carrying recycle="false", followed by
    // indented record elements.
    QVERIFY(bytes.startsWith("<records recycle=\"false\">\n    <record>"));
    QCOMPARE(bytes.count("<record>"), 3);
    const TextListFile::Content content = TextListFile::read(dataFile());
    QCOMPARE(content.rows, kDefaultRows);
    QVERIFY(!content.recycle);
    QVERIFY(logText().contains("load word plan from file("));
}

void TextListTest::loadFile_data()
{
    // The column holds the whole file, and a cell of exactly "<missing>" makes the test load a
    // path that has no file; every other cell is written to plan.xml first.
    QTest::addColumn<QByteArray>("bytes"); // "<missing>": no file at all
    QTest::addColumn<bool>("tickedBefore");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<bool>>("pauseIcon");
    QTest::addColumn<bool>("tickedAfter");
    QTest::addColumn<bool>("saveScheduled");
    QTest::addColumn<QByteArray>("logged");

    // Each row gives the file, the loop box before the load, the rows and icons expected, the loop
    // box and save timer after the load, and an error text the log must contain (empty means no
    // error is checked).
    QTest::newRow("TRUE ticks the loop")
        << QByteArray("<records recycle=\"TRUE\"><record>a</record></records>") << false << QStringList{"a"}
        << QList<bool>{false} << true << true << QByteArray();
    QTest::newRow("false leaves a ticked loop ticked")
        << QByteArray("<records recycle=\"false\"><record>a</record></records>") << true << QStringList{"a"}
        << QList<bool>{false} << true << true << QByteArray();
    QTest::newRow("false leaves an unticked loop unticked")
        << QByteArray("<records recycle=\"false\"><record>a</record></records>") << false << QStringList{"a"}
        << QList<bool>{false} << false << true << QByteArray();
    // Rows ending in 秒 or 分 are expected to get the pause icon, while the 小时 row is expected to
    // show the text icon, so an hours unit is not treated as a pause here.
    QTest::newRow("seconds pause, hours text")
        << QByteArray("<records><record>延时10秒</record><record>延时10小时</record>"
                      "<record>延时2分</record></records>")
        << false << QStringList{"延时10秒", "延时10小时", "延时2分"} << QList<bool>{true, false, true}
        << false << true << QByteArray();
    QTest::newRow("empty record")
        << QByteArray("<records recycle=\"false\"><record/><record></record><record>b</record></records>")
        << false << QStringList{"", "", "b"} << QList<bool>{false, false, false} << false << true
        << QByteArray();
    // A parse failure is expected to empty the list and leave the loop box ticked, with no save
    // scheduled, so the damaged file is not written over at once.
    QTest::newRow("malformed") << QByteArray("<records><record>a</records>") << true << QStringList()
                               << QList<bool>() << true << false
                               << QByteArray("parse SimpleMode.xml file failed");
    QTest::newRow("no root") << QByteArray("<!-- empty -->") << false << QStringList() << QList<bool>()
                             << false << false << QByteArray("no records");
    // A missing file gives the default rows and schedules a save, as on a fresh install.
    QTest::newRow("missing file: defaults")
        << QByteArray("<missing>") << false << kDefaultRows << QList<bool>{false, false, false} << false
        << true << QByteArray();
}

void TextListTest::loadFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, tickedBefore);
    QFETCH(QStringList, rows);
    QFETCH(QList<bool>, pauseIcon);
    QFETCH(bool, tickedAfter);
    QFETCH(bool, saveScheduled);
    QFETCH(QByteArray, logged);

    // Seeds a non-empty list so that a load which empties the list can be seen.
    writeRows({QStringLiteral("旧的一行")});
    SimplePlay sp(0);
    auto *loop = sp.findChild<QCheckBox *>(QStringLiteral("checkBox_recycle"));
    loop->setChecked(tickedBefore);
    // SaveFile stops the pending timer, so the timer check after LoadFile reflects only that load.
    sp.SaveFile(); // settles the save the first load scheduled
    QVERIFY(!saveTimerOf(sp)->isActive());
    QSignalSpy deleted(&sp, &SimplePlay::DelRecord);

    // The "<missing>" cell is mapped to absent.xml, which is never written.
    const QString path =
        bytes == "<missing>" ? m_loc->dataDir() + "/absent.xml" : writeFile("plan.xml", bytes);
    sp.LoadFile(path);
    QCOMPARE(texts(sp), rows);
    QCOMPARE(pauseIcons(sp), pauseIcon);
    QCOMPARE(loop->isChecked(), tickedAfter);
    QCOMPARE(saveTimerOf(sp)->isActive(), saveScheduled);
    QCOMPARE(deleted.count(), 0); // a reload drops rows silently
    const QByteArray log = logText();
    QVERIFY(log.contains(QByteArray("load word plan from file(") + path.toUtf8() + ")"));
    if (!logged.isEmpty()) {
        // Error lines are expected to carry the "[error   ]" level and the source file, followed
        // by the LoadFile function and its message.
        QVERIFY2(log.contains(QByteArray("[error   ] - [SimplePlay.cpp(")), log.constData());
        QVERIFY(log.contains("SimplePlay::LoadFile() ] " + logged));
    }
}

void TextListTest::specialCharactersSurviveSaveAndLoad()
{
    // Rows with XML special characters and printf-style markers must come back unchanged after a
    // save and a load.
    const QStringList rows = {QStringLiteral("全场100%正品"), QStringLiteral("A&B超市"),
                              QStringLiteral("a<b>c"), QStringLiteral("%s %d %n")};
    // An empty list on disk means the file holds only the rows added below.
    writeRows({});
    {
        SimplePlay sp(0);
        for (const QString &r : rows)
            sp.AddRecord(r);
        sp.show();
        // The Ctrl+S shortcut only reaches an active window, so the test waits for activation
        // before pressing it.
        QVERIFY(QTest::qWaitForWindowActive(&sp));
        QTest::keySequence(&sp, QKeySequence(QStringLiteral("Ctrl+S")));
        // Written by the shortcut at once, not by the timer a second later.
        QCOMPARE(TextListFile::read(dataFile()).rows, rows);
        QVERIFY(!saveTimerOf(sp)->isActive());
    }
    // A second tab built after the first is destroyed reads what the first one wrote.
    SimplePlay again(0);
    QCOMPARE(texts(again), rows);
}

void TextListTest::deletingRowsReportsTheirIds()
{
    writeRows({"a", "b", "c", "d"});
    SimplePlay sp(0);
    QCOMPARE(ids(sp), QList<int>({0, 1, 2, 3}));
    QSignalSpy deleted(&sp, &SimplePlay::DelRecord);
    sp.show();
    QVERIFY(QTest::qWaitForWindowActive(&sp));

    QListView *list = listOf(sp);
    // Row 1 is current and row 2 is added to the selection, so Delete removes two rows.
    ViewCells::setCurrent(list, 1);
    list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    // Removed rows are reported bottom first: id 2 (row "c"), then id 1 (row "b").
    QCOMPARE(intsOf(deleted), QList<int>({2, 1}));
    QCOMPARE(texts(sp), QStringList({"a", "d"}));
    // The remaining rows keep their ids, so the ids now have a gap: 0 and 3.
    QCOMPARE(ids(sp), QList<int>({0, 3}));
    QVERIFY(saveTimerOf(sp)->isActive());

    // Nothing selected: nothing goes.
    list->clearSelection();
    // The current row is still 1, so this shows deletion goes by the selection, not by the current
    // row.
    sp.DelTmpPlay();
    QCOMPARE(deleted.count(), 2);

    // Delete while typing edits the entry line, not the list.
    ViewCells::setCurrent(list, 0);
    auto *entry = sp.findChild<QLineEdit *>(QStringLiteral("lineEdit_PlayContent"));
    entry->setFocus();
    QTest::keyClicks(entry, QStringLiteral("abc"));
    // Home puts the cursor before "a", so Delete removes "a" and leaves "bc", while the list stays
    // as it was.
    QTest::keyClick(entry, Qt::Key_Home);
    QTest::keyClick(entry, Qt::Key_Delete);
    QCOMPARE(entry->text(), QStringLiteral("bc"));
    QCOMPARE(texts(sp), QStringList({"a", "d"}));
    QCOMPARE(deleted.count(), 2);

    // Ids are never handed out twice, not even across a reload.
    sp.SaveFile();
    sp.LoadFile(dataFile());
    QCOMPARE(ids(sp), QList<int>({4, 5}));
    sp.AddRecord(QStringLiteral("e"));
    QCOMPARE(ids(sp).last(), 6);
}

void TextListTest::burstOfEditsIsWrittenOnceAfterTheLast()
{
    writeRows({"a", "b"});
    SimplePlay sp(0);
    // Saving and then removing the file means that any file found later can only come from a new
    // timer save.
    sp.SaveFile();
    QVERIFY(QFile::remove(dataFile()));
    QTimer *timer = saveTimerOf(sp);
    QListView *list = listOf(sp);

    const std::function<void()> edits[] = {
        [&] { sp.AddRecord("c"); },
        [&] { sp.AddRecord("d"); },
        [&] {
            ViewCells::setCurrent(list, 0);
            // Deleting the current row 0 removes "a", which is why "a" is missing from the saved
            // rows.
            sp.DelTmpPlay();
        },
        [&] { sp.AddRecord("e"); },
        [&] { sp.AddRecord("f"); },
    };
    for (const auto &edit : edits) {
        // Edits come 150 ms apart, and after each one the timer must have more than 800 ms left,
        // which shows that every edit restarts the timer.
        QTest::qWait(150);
        edit();
        QVERIFY(timer->isActive());
        QVERIFY2(timer->remainingTime() > 800, qPrintable(QString::number(timer->remainingTime())));
    }
    // The first edit is 1.2 s old now: had the timer not been restarted, the
    // file would exist.
    QTest::qWait(600);
    QVERIFY(!QFile::exists(dataFile()));
    // The single save then comes after the last edit and holds the final rows.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dataFile()), 3000);
    QVERIFY(!timer->isActive());
    QCOMPARE(TextListFile::read(dataFile()).rows, QStringList({"b", "c", "d", "e", "f"}));
}

void TextListTest::restoreFlagStopsEverySave()
{
    writeRows({"restored"});
    // A held SaveGate passed to the tab is expected to block the explicit save, the timer save and
    // the save on destruction.
    SaveGate restored;
    restored.hold();
    {
        SimplePlay sp(0, nullptr, {}, nullptr, &restored);
        sp.AddRecord("after restore");
        sp.SaveFile();
        // Waiting 1.2 s lets the timer expire inside the scope, so a timer save would have shown
        // up.
        QTest::qWait(1200); // let the save timer run out as well
    }
    // The file still holds only the seeded row.
    QCOMPARE(TextListFile::read(dataFile()).rows, QStringList({"restored"}));
}

void TextListTest::destructorSaves()
{
    writeRows({"a"});
    {
        SimplePlay sp(0);
        sp.AddRecord(QStringLiteral("最后一行"));
        // Nothing is saved explicitly; leaving the scope must write both the added row and the
        // ticked loop box.
        sp.findChild<QCheckBox *>(QStringLiteral("checkBox_recycle"))->setChecked(true);
    }
    const TextListFile::Content content = TextListFile::read(dataFile());
    QCOMPARE(content.rows, QStringList({"a", "最后一行"}));
    QVERIFY(content.recycle);
}

void TextListTest::damagedListIsKeptBeforeItIsWrittenOver()
{
    // What a crash mid-write leaves: the first texts are still there to read.
    const QByteArray damaged =
        TextListFile::print(true, {QStringLiteral("早上好"), QStringLiteral("鸡蛋特价")}).left(40);
    writeFile("SimpleMode.xml", damaged);
    {
        SimplePlay sp(0);
        QVERIFY(texts(sp).isEmpty());
        // The log must name the copy, which is the data file path with a ".damaged-" suffix added.
        QVERIFY(logText().contains("kept the unreadable file as " + dataFile().toUtf8() + ".damaged-"));
    } // the tab writes its empty list on the way out

    // The file written on destruction must parse cleanly again.
    QCOMPARE(TextListFile::read(dataFile()).status, TextListFile::Status::Ok);
    // Exactly one copy is kept, and it holds the damaged bytes unchanged.
    const QStringList copies = QDir(m_loc->dataDir()).entryList({"SimpleMode.xml.damaged-*"}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QFile copy(m_loc->dataDir() + '/' + copies.first());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), damaged);
}

void TextListTest::deleteAllAsksFirst()
{
    writeRows({"a", "b", "c"});
    SimplePlay sp(0);
    sp.SaveFile();
    QSignalSpy deleted(&sp, &SimplePlay::DelRecord);
    // The answerer clicks the button with the given text in the next modal box; 否 declines.
    ModalAnswerer answerer;

    answerer.answer(QStringLiteral("否"));
    sp.DelAll();
    QCOMPARE(texts(sp), QStringList({"a", "b", "c"}));
    QCOMPARE(deleted.count(), 0);
    // A declined request changes nothing and schedules no save.
    QVERIFY(!saveTimerOf(sp)->isActive());

    answerer.answer(QStringLiteral("是"));
    sp.DelAll();
    QCOMPARE(texts(sp), QStringList());
    // Accepting removes every row and reports the ids bottom first.
    QCOMPARE(intsOf(deleted), QList<int>({2, 1, 0}));
    QVERIFY(saveTimerOf(sp)->isActive());

    // An empty list still asks.
    answerer.answer(QStringLiteral("是"));
    sp.DelAll();
    QCOMPARE(answerer.titles, QStringList({"警告", "警告", "警告"}));
    QCOMPARE(answerer.texts.first(), QStringLiteral("请确认是否要删除所有记录？"));
    QCOMPARE(deleted.count(), 3);
    // All three queued answers were used, so each DelAll call opened exactly one box.
    QCOMPARE(answerer.pending(), 0);
}

void TextListTest::editRow_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("spokenType"); // what Play makes of the row afterwards
    // Surrounding spaces and the newline are trimmed before the text is stored.
    QTest::newRow("text, trimmed") << "旧文字"
                                   << "  新的文字 \n"
                                   << true << "新的文字" << 0;
    // The icon follows the row's kind from before the edit, while the spokenType column shows that
    // Play uses the new text.
    QTest::newRow("pause made text keeps its icon") << "延时5秒"
                                                    << "欢迎光临" << true << "欢迎光临" << 0;
    QTest::newRow("text made pause keeps its icon") << "欢迎光临"
                                                    << "延时5秒" << true << "延时5秒" << 1;
    // Whitespace-only input becomes an empty row and still counts as an edit that schedules a
    // save.
    QTest::newRow("empty is accepted") << "旧文字"
                                       << "   " << true << "" << 0;
    QTest::newRow("cancelled") << "旧文字"
                               << "新的文字" << false << "旧文字" << 0;
}

void TextListTest::editRow()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(bool, save);
    QFETCH(QString, after);
    QFETCH(int, spokenType);

    writeRows({"first", before});
    SimplePlay sp(0);
    sp.SaveFile();
    const QList<bool> iconsBefore = pauseIcons(sp);
    ModalAnswerer answerer;
    QString shownText;
    // Runs when the edit dialog opens: it records the text the dialog shows, replaces it, then
    // clicks OK or Cancel depending on save.
    answerer.handle([&](QWidget *dialog) {
        auto *edit = dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        shownText = edit->toPlainText();
        edit->setPlainText(typed);
        dialog->findChild<QPushButton *>(save ? QStringLiteral("okButton") : QStringLiteral("cancelButton"))
            ->click();
    });
    QListView *list = listOf(sp);
    // Emitting doubleClicked directly opens the editor for row 1 without showing the window.
    emit list->doubleClicked(list->model()->index(1, 0));
    QCOMPARE(answerer.titles, QStringList({"编辑"}));
    QCOMPARE(shownText, before);
    QCOMPARE(texts(sp), QStringList({"first", after}));
    QCOMPARE(pauseIcons(sp), iconsBefore);
    QCOMPARE(saveTimerOf(sp)->isActive(), save);

    // The second argument of OutAudio is the type Play derives from the row as it is now: 0 for
    // text, 1 for a pause.
    QSignalSpy out(&sp, &SimplePlay::OutAudio);
    ViewCells::setCurrent(list, 1);
    QVERIFY(sp.Play());
    QVERIFY(!out.isEmpty());
    QCOMPARE(out.first().at(1).toInt(), spokenType);
}

void TextListTest::insertWait_data()
{
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("unit"); // combo index: 0 秒, 1 分
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("rows");
    // The pause goes in below the current row; its id is 2 because the file rows took 0 and 1.
    QTest::newRow("30 seconds below the current row")
        << 0 << "30" << 0 << true << QStringList{"a", "延时30秒", "b"};
    QTest::newRow("minutes below the last row") << 1 << "5" << 1 << true << QStringList{"a", "b", "延时5分"};
    QTest::newRow("no current row: on top") << -1 << "7" << 0 << true << QStringList{"延时7秒", "a", "b"};
    // The entry refuses the keystroke that would pass 1000, so typing 1001 leaves 100.
    QTest::newRow("1001 is refused") << 0 << "1001" << 0 << true << QStringList{"a", "延时100秒", "b"};
    QTest::newRow("1000 is the largest") << 0 << "1000" << 1 << true << QStringList{"a", "延时1000分", "b"};
    // The minus sign is refused, so typing "-5" gives 5.
    QTest::newRow("negative is refused") << 0 << "-5" << 0 << true << QStringList{"a", "延时5秒", "b"};
    // An empty entry is accepted and gives 0.
    QTest::newRow("empty gives 0") << 0 << "" << 0 << true << QStringList{"a", "延时0秒", "b"};
    QTest::newRow("cancelled") << 0 << "30" << 0 << false << QStringList{"a", "b"};
}

void TextListTest::insertWait()
{
    QFETCH(int, currentRow);
    QFETCH(QString, keys);
    QFETCH(int, unit);
    QFETCH(bool, accept);
    QFETCH(QStringList, rows);

    writeRows({"a", "b"});
    SimplePlay sp(0);
    sp.SaveFile();
    QListView *list = listOf(sp);
    // -1 clears the current row; the pause then goes to the top, since it is inserted at
    // currentRow + 1.
    if (currentRow < 0)
        ViewCells::setCurrent(list, -1);
    else
        ViewCells::setCurrent(list, currentRow);

    ModalAnswerer answerer;
    QString unitTexts;
    answerer.handle([&](QWidget *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("comboBox"));
        // Joins the selected unit with both item texts; the expected "秒秒分" shows that 秒 is
        // selected when the dialog opens.
        unitTexts = combo->currentText() + combo->itemText(0) + combo->itemText(1);
        QTest::keyClicks(edit, keys);
        combo->setCurrentIndex(unit);
        dialog->findChild<QPushButton *>(accept ? QStringLiteral("okButton") : QStringLiteral("cancelButton"))
            ->click();
    });
    sp.InsertWait();
    QCOMPARE(answerer.titles, QStringList({"设置延时时间"}));
    QCOMPARE(unitTexts, QStringLiteral("秒秒分")); // 秒 chosen at first
    QCOMPARE(texts(sp), rows);
    // Inserting leaves the current row where it was.
    QCOMPARE(ViewCells::currentRow(list), currentRow);
    QCOMPARE(saveTimerOf(sp)->isActive(), accept);
    if (accept) {
        const int inserted = currentRow + 1;
        QVERIFY(pauseIcons(sp).at(inserted));
        QCOMPARE(ids(sp).at(inserted), 2);
    }
}

// Announcements are long and the window is narrow: a row shows all of its text
// on several lines, also after the window changes width, never in a strip that
// scrolls sideways.
void TextListTest::longRowsWrapToTheListWidth()
{
    SimplePlay sp(0);
    // Sets a narrow width before showing so the long row has to wrap.
    sp.resize(384, 600);
    sp.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sp));
    // 90 characters cannot fit on one line at this width.
    QVERIFY(sp.AddRecord(QString(90, QChar(0x5E7F)))); // 90 times 广
    QListView *list = listOf(sp);
    const QModelIndex item = list->model()->index(ViewCells::rows(list) - 1, 0);
    // The height of one text line, used below to require a row at least three lines tall.
    const int lineHeight = list->fontMetrics().height();

    for (const int width : {384, 250}) {
        sp.resize(width, 600);
        // QTRY is used because the list lays out again only after the resize is processed.
        QTRY_VERIFY(list->visualRect(item).right() < list->viewport()->width());
        QVERIFY2(list->visualRect(item).height() >= 3 * lineHeight,
                 qPrintable(QString::number(list->visualRect(item).height())));
        // A maximum of 0 means the list cannot scroll sideways.
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    }
}

// A shop may paste thousands of rows into the list. An icon made for each row
// decodes its own copy of the image once the list is drawn (16 KiB a row); the
// rows of one kind must all refer to one icon.
void TextListTest::rowsOfOneKindShareOneIcon()
{
    // Mixes rows loaded from the file with rows added later, so both ways of creating a row are
    // covered.
    writeRows({QStringLiteral("欢迎光临"), QStringLiteral("延时5秒"), QStringLiteral("本店特价"),
               QStringLiteral("延时2分"), QStringLiteral("祝您购物愉快")});
    SimplePlay sp(0);
    QVERIFY(sp.AddRecord(QStringLiteral("新的一行")));
    QVERIFY(sp.AddRecord(QStringLiteral("延时9秒")));
    sp.resize(384, 600);
    sp.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sp));

    const QList<bool> pause = pauseIcons(sp);
    QCOMPARE(pause, QList<bool>({false, true, false, true, false, false, true}));
    QListView *list = listOf(sp);
    QSet<qint64> textKeys, pauseKeys;
    // Sorts each row's icon cache key by the row's kind; equal keys mean that rows share one icon.
    for (int row = 0; row < ViewCells::rows(list); ++row)
        (pause.at(row) ? pauseKeys : textKeys) << qobject_cast<TextRowDelegate *>(list->itemDelegate())
                                                      ->iconFor(list->model()->index(row, 0))
                                                      .cacheKey();
    QCOMPARE(textKeys.size(), 1);
    QCOMPARE(pauseKeys.size(), 1);
}

void TextListTest::deletionsAreUndoneNewestFirst()
{
    writeRows({"a", "延时5秒", "c", "d", "e"});
    SimplePlay sp(0);
    sp.SaveFile();
    sp.show();
    QVERIFY(QTest::qWaitForWindowActive(&sp));
    QListView *list = listOf(sp);

    // Two rows apart, selected bottom first.
    ViewCells::setCurrent(list, 3);
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(texts(sp), QStringList({"a", "c", "e"}));
    // After the first delete, row 2 is "e".
    ViewCells::setCurrent(list, 2);
    sp.DelTmpPlay();
    QCOMPARE(texts(sp), QStringList({"a", "c"}));

    // Stopping the timer makes the later isActive check show that an undo schedules a save.
    saveTimerOf(sp)->stop();
    // Ctrl+Z undoes only the newest deletion, so "e" comes back first.
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(texts(sp), QStringList({"a", "c", "e"}));
    // The two rows removed by one key press come back together, each at its old place.
    sp.undoDelete();
    QCOMPARE(texts(sp), QStringList({"a", "延时5秒", "c", "d", "e"}));
    QCOMPARE(pauseIcons(sp), QList<bool>({false, true, false, false, false}));
    // Rows put back are new rows to the worker: no id is handed out twice.
    const QList<int> back = ids(sp);
    // Five distinct ids across five rows show that restored rows got ids no other row has.
    QCOMPARE(QSet<int>(back.begin(), back.end()).size(), 5);
    QVERIFY(saveTimerOf(sp)->isActive());
    sp.undoDelete(); // nothing left
    QCOMPARE(texts(sp).size(), 5);

    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("是"));
    // Delete all is undone in one step as well.
    sp.DelAll();
    QCOMPARE(texts(sp), QStringList());
    sp.undoDelete();
    QCOMPARE(texts(sp), QStringList({"a", "延时5秒", "c", "d", "e"}));

    // A reload starts a new history.
    ViewCells::setCurrent(list, 0);
    sp.DelTmpPlay();
    // Reloading clears the undo history, so the undo below changes nothing.
    sp.LoadFile(dataFile());
    const QStringList loaded = texts(sp);
    sp.undoDelete();
    QCOMPARE(texts(sp), loaded);
}

void TextListTest::rowsMoveUpAndDown()
{
    writeRows({"a", "b", "c"});
    SimplePlay sp(0);
    QListView *list = listOf(sp);
    // Ids read before the moves, used to check that each row keeps its id when it moves.
    const QList<int> before = ids(sp);

    ViewCells::setCurrent(list, 0);
    // The current row moves with the row, so repeated calls keep pushing the same row down.
    sp.moveRowDown();
    QCOMPARE(texts(sp), QStringList({"b", "a", "c"}));
    QCOMPARE(ViewCells::currentRow(list), 1);
    // A row keeps its id, so a finish report still finds it.
    QCOMPARE(ids(sp), QList<int>({before[1], before[0], before[2]}));
    sp.moveRowDown();
    sp.moveRowDown(); // already last
    QCOMPARE(texts(sp), QStringList({"b", "c", "a"}));
    ViewCells::setCurrent(list, 0);
    sp.moveRowUp(); // already first
    QCOMPARE(texts(sp), QStringList({"b", "c", "a"}));

    // Moving rows schedules a save like other edits.
    QVERIFY(saveTimerOf(sp)->isActive());
    sp.SaveFile();
    QCOMPARE(TextListFile::read(dataFile()).rows, QStringList({"b", "c", "a"}));
}

void TextListTest::freshListSaysTheShopName()
{
    // Set before the tab is built, because the default rows are made at construction; init resets
    // the setting for the next test.
    AppSettings::instance().shopName = QStringLiteral("百佳超市");
    SimplePlay sp(0);
    QStringList expected = kDefaultRows;
    expected[1] = QStringLiteral("欢迎光临百佳超市，为感谢新老客户，现推出店庆活动，欢迎选购");
    QCOMPARE(texts(sp), expected);
}

// Generates main, which runs every private slot, with init before and cleanup after each test.
QTEST_MAIN(TextListTest)
void TextListTest::tooLongTextIsRefusedWhereItIsEntered()
{
    writeRows({"a"});
    SimplePlay sp(0);
    auto *entry = sp.findChild<QLineEdit *>(QStringLiteral("lineEdit_PlayContent"));
    // One character over kMaxChars; the expected message reports 1501 against 1500, so the limit
    // is 1500 here.
    const QString tooLong(AnnouncementLength::kMaxChars + 1, u'好');
    entry->setText(tooLong);
    sp.ProcessPlayButton();

    MyMessageBox *box = nullptr;
    // Finds the refusal by scanning the top-level widgets for a visible MyMessageBox.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *b = qobject_cast<MyMessageBox *>(w); b && b->isVisible())
            box = b;
    }
    QVERIFY(box);
    QCOMPARE(box->findChild<QLabel *>("label")->text(),
             QStringLiteral("文字太长（1501字），每条最多1500字，请分成几条。"));
    box->close();
    // Nothing added or played; the text waits in the box to be cut.
    QCOMPARE(texts(sp), QStringList{"a"});
    QCOMPARE(entry->text(), tooLong);
    // The refused text is neither added as a row nor played.
    QVERIFY(sp.playState() != PlayState::Playing);

    // The longest allowed goes in as a row.
    entry->setText(tooLong.chopped(1));
    sp.ProcessPlayButton();
    QCOMPARE(texts(sp), (QStringList{"a", tooLong.chopped(1)}));
    // Pause is called on the tab before it goes out of scope.
    sp.Pause();
}

#include "tst_text_list.moc"
