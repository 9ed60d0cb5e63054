// The timer tab as the operator edits it: the task editor, inserting, editing
// and deleting rows, and how the tab loads and saves timer.xml.

#include "core/AnnouncementLength.h"
#include "modes/timer/EditTaskDialog.h"
#include "modes/timer/TaskCells.h"
#include "modes/timer/TaskPresets.h"
#include "modes/timer/TimerFile.h"
#include "modes/timer/TimerMode.h"

#include "support/ModalAnswerer.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// Looks up a named descendant of type T and stops the whole run with qFatal when none exists, so
// every caller can use the pointer without a null check; a renamed widget ends the run instead of
// failing a single case.
template <typename T> T *child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(name);
    if (!w)
        qFatal("no child %s", name);
    return w;
}

// One row's four cells as the operator sees them.
QStringList rowTexts(QTableView *table, int row)
{
    // Column 0 is reported as on or off from its tick, not from its text, and columns 1 to 3 give
    // their display text, so the list compares directly with what the operator reads in the row.
    return {ViewCells::ticked(table, row) ? "on" : "off", ViewCells::text(table, row, 1),
            ViewCells::text(table, row, 2), ViewCells::text(table, row, 3)};
}

// Reads the Qt::UserRole values behind columns 1 to 3, which are the stored numbers and text the
// display cells are drawn from; column 0 is left out because only its tick matters.
QVariantList rowData(QTableView *table, int row)
{
    // Captures table and row by value; each call yields one column's stored value.
    const auto cell = [table, row](int column) {
        return table->model()->index(row, column).data(Qt::UserRole);
    };
    return {cell(1), cell(2), cell(3)};
}

// Four records that cover the start and end forms: a clock start with a count end, a delay start
// with a count end, a price record with a delay start and clock end and no text, and a
// clock-to-clock task. Several cases save this back and compare bytes, so the indentation, quoting
// and line breaks must stay exactly as the file writer prints them.
const char *const kFourTasks = "<TimerRecords>\n"
                               "    <record title=\"a\" start=\"07:00\" end=\"1s\">一</record>\n"
                               "    <record title=\"b\" start=\"5s\" end=\"2s\">二</record>\n"
                               "    <record title=\"PriceReport\" start=\"9s\" end=\"12:00\"/>\n"
                               "    <record title=\"d\" start=\"20:00\" end=\"21:30\">四</record>\n"
                               "</TimerRecords>\n";

} // namespace

// Each private slot is one Qt Test case. A slot ending in _data supplies the rows for the slot of
// the same name without the suffix.
class TimerEditingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void editorStartsWithTheFirstPreset();
    void editorConditionsAndAccessors();
    void editorNumberFieldsSitInTheirLabelsGaps();
    void editorTimesDragEachOther();
    void editorPresetsReplaceTheText();
    void editorValidation_data();
    void editorValidation();

    void firstStartShowsTheDefaultTasks();
    void anEmptyFileGivesAnEmptyTable();
    void insertTask_data();
    void insertTask();
    void cancelledInsertChangesNothing();
    void doubleClickEditsTheRowInOneEditor();
    void deleteRows();
    void deletionsAreUndoneNewestFirst();
    void loadAndSave();
    void pendingEditIsSavedWhenTheTabCloses_data();
    void pendingEditIsSavedWhenTheTabCloses();
    void tabLayout();
};

void TimerEditingTest::initTestCase()
{
    // Registers the resource collection named ostrevan that is linked into the test binary, before
    // any case builds a widget that may read from it.
    Q_INIT_RESOURCE(ostrevan);
}

void TimerEditingTest::editorStartsWithTheFirstPreset()
{
    EditTaskDialog d;
    QCOMPARE(d.windowTitle(), QStringLiteral("定时任务编辑"));
    QCOMPARE(d.size(), QSize(400, 372));
    // Equal minimum and maximum sizes fix the dialog at 400 by 372.
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QCOMPARE(d.windowModality(), Qt::ApplicationModal);

    // All three are checked at once, so the start choice, the end choice and the content choice
    // are separate exclusive groups.
    QVERIFY(child<QRadioButton>(&d, "radioButton_startTime")->isChecked());
    QVERIFY(child<QRadioButton>(&d, "radioButton_endTime")->isChecked());
    QVERIFY(child<QRadioButton>(&d, "radioButton_playText")->isChecked());
    // The label keeps a run of blanks where the number field is laid over it;
    // editorNumberFieldsSitInTheirLabelsGaps checks that the field covers exactly that gap.
    QCOMPARE(child<QRadioButton>(&d, "radioButton_afterLastTask")->text(),
             QStringLiteral("上个任务完成后       秒"));
    QCOMPARE(child<QRadioButton>(&d, "radioButton_lastTaskExecTimes")->text(),
             QStringLiteral("当前任务执行        遍"));
    // Only the field of the chosen condition is enabled, so both number fields start disabled.
    QVERIFY(child<QTimeEdit>(&d, "timeEdit_startTime")->isEnabled());
    QVERIFY(!child<QLineEdit>(&d, "lineEdit_timeAfterLastTask")->isEnabled());
    QVERIFY(!child<QLineEdit>(&d, "lineEdit_lastTaskExecTimes")->isEnabled());
    QCOMPARE(child<QTimeEdit>(&d, "timeEdit_startTime")->displayFormat(), QStringLiteral("HH:mm"));

    QComboBox *titles = child<QComboBox>(&d, "comboBox_title");
    QVERIFY(titles->isEditable());
    QCOMPARE(titles->count(), 3);
    QCOMPARE(titles->itemText(0), QStringLiteral("员工准备通知"));
    QCOMPARE(titles->itemText(1), QStringLiteral("欢迎通知"));
    QCOMPARE(titles->itemText(2), QStringLiteral("下班通知"));

    // For a clock condition the getters return true and fill the time; the number is not compared
    // in that case.
    QTime time;
    int number = -1;
    QVERIFY(d.GetStartCondition(time, number));
    QCOMPARE(time, QTime(8, 0));
    QVERIFY(d.GetEndCondition(time, number));
    QCOMPARE(time, QTime(9, 0));
    QString title;
    QVERIFY(d.GetTitle(title));
    QCOMPARE(title, QStringLiteral("员工准备通知"));
    // The text comes from preset 0, the same index as the title shown first.
    QCOMPARE(d.GetText(), TaskPresets::text(0));
}

void TimerEditingTest::editorConditionsAndAccessors()
{
    EditTaskDialog d;
    auto *startTime = child<QTimeEdit>(&d, "timeEdit_startTime");
    auto *delay = child<QLineEdit>(&d, "lineEdit_timeAfterLastTask");
    auto *endTime = child<QTimeEdit>(&d, "timeEdit_endTime");
    auto *count = child<QLineEdit>(&d, "lineEdit_lastTaskExecTimes");

    // Clicking the second radio in each group moves the choice and also moves which field is
    // enabled.
    child<QRadioButton>(&d, "radioButton_afterLastTask")->click();
    child<QRadioButton>(&d, "radioButton_lastTaskExecTimes")->click();
    QVERIFY(!startTime->isEnabled() && delay->isEnabled());
    QVERIFY(!endTime->isEnabled() && count->isEnabled());
    QVERIFY(!child<QRadioButton>(&d, "radioButton_startTime")->isChecked());

    QTime time;
    int number = -1;
    delay->setText("45");
    count->setText("abc");
    // A false return means a number condition. The number is parsed from the field's text, and
    // text that does not parse sets it to 0 instead of leaving the earlier 45 in place.
    QVERIFY(!d.GetStartCondition(time, number));
    QCOMPARE(number, 45);
    QVERIFY(!d.GetEndCondition(time, number));
    QCOMPARE(number, 0); // not a number

    // Choosing the clock start again disables the delay field.
    child<QRadioButton>(&d, "radioButton_startTime")->click();
    QVERIFY(startTime->isEnabled() && !delay->isEnabled());

    // The number setters also select their condition: start was on the clock just before, yet
    // GetStartCondition now reports a delay of 12.
    d.SetTimeAfterLastTask(12);
    d.SetExecTimes(3);
    QVERIFY(!d.GetStartCondition(time, number));
    QCOMPARE(number, 12);
    QVERIFY(!d.GetEndCondition(time, number));
    QCOMPARE(number, 3);

    // Switched off for the first task, the delay keeps its checked state.
    d.DisableAfterLastTask();
    auto *after = child<QRadioButton>(&d, "radioButton_afterLastTask");
    // The option stays checked even though it can no longer be changed.
    QVERIFY(!after->isEnabled());
    QVERIFY(after->isChecked());

    // SetStartTime and SetEndTime switch back to the clock conditions, which reverses the effect
    // of the number setters above.
    d.SetStartTime(QTime(6, 30));
    d.SetEndTime(QTime(7, 15));
    QVERIFY(d.GetStartCondition(time, number));
    QCOMPARE(time, QTime(6, 30));
    QVERIFY(d.GetEndCondition(time, number));
    QCOMPARE(time, QTime(7, 15));

    QString title;
    // With the price option on, GetTitle returns false and gives the fixed price title, whatever
    // the combo box shows. Switching the option off makes GetTitle return true again.
    d.SetPlayPrice(true);
    QVERIFY(!d.GetTitle(title));
    QCOMPARE(title, QStringLiteral("PriceReport"));
    d.SetPlayPrice(false);
    QVERIFY(d.GetTitle(title));
}

// The two number fields sit in the blanks of their radio buttons' labels: a
// four-digit number fits, and no stroke of the label lies under a field.
void TimerEditingTest::editorNumberFieldsSitInTheirLabelsGaps()
{
    EditTaskDialog d;
    // The dialog must be shown and exposed so that the grabs below render its real geometry and
    // fonts.
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Each number field is paired with the radio button whose label it sits inside.
    const struct
    {
        const char *radio;
        const char *edit;
    } pairs[] = {{"radioButton_afterLastTask", "lineEdit_timeAfterLastTask"},
                 {"radioButton_lastTaskExecTimes", "lineEdit_lastTaskExecTimes"}};
    for (const auto &pair : pairs) {
        auto *radio = child<QRadioButton>(&d, pair.radio);
        auto *edit = child<QLineEdit>(&d, pair.edit);
        radio->click(); // enables the field
        QVERIFY(edit->isEnabled() && edit->isVisible());

        // A number that fits is drawn the same wherever the cursor stands;
        // one that does not is scrolled to keep the cursor in view.
        edit->setText(QStringLiteral("1200"));
        // Focus is cleared so that no cursor is drawn; the two grabs can then differ only if the
        // text scrolled.
        edit->clearFocus();
        edit->setCursorPosition(0);
        const QImage atStart = edit->grab().toImage();
        // Position 4 lies past the last digit of 1200. If four digits did not fit, the line edit
        // would scroll to show the cursor and the image would change.
        edit->setCursorPosition(4);
        QVERIFY2(edit->grab().toImage() == atStart, pair.edit);

        // The label without the field over it: ink on either side of the
        // field's place, none under it.
        edit->hide();
        // With the field hidden, the grab shows only the label's own strokes.
        const QImage label = radio->grab().toImage();
        edit->show();
        // Subtracting the radio's position moves the field's rectangle from the coordinates of the
        // parent they share into the coordinates of the label image.
        const QRect place = edit->geometry().translated(-radio->pos());
        // Scans the columns from 'from' to 'to', clamped to the image, and counts any pixel with a
        // gray level below 160 of 255 as ink. A range that lies wholly outside the image checks
        // nothing and returns false.
        const auto inkInColumns = [&label](int from, int to) {
            for (int x = std::max(from, 0); x <= std::min(to, label.width() - 1); ++x) {
                for (int y = 0; y < label.height(); ++y) {
                    if (qGray(label.pixel(x, y)) < 160)
                        return true;
                }
            }
            return false;
        };
        // Ink must appear left of the field, none under it and some right of it. That holds only
        // when the blank run in the label lines up with the field.
        QVERIFY2(inkInColumns(0, place.left() - 1), pair.radio);
        QVERIFY2(!inkInColumns(place.left(), place.right()), pair.radio);
        QVERIFY2(inkInColumns(place.right() + 1, label.width() - 1), pair.radio);
    }
}

void TimerEditingTest::editorTimesDragEachOther()
{
    EditTaskDialog d;
    auto *start = child<QTimeEdit>(&d, "timeEdit_startTime");
    auto *end = child<QTimeEdit>(&d, "timeEdit_endTime");
    // The end starts at the preset 09:00. Moving the start past it to 10:00 pulls the end to the
    // same time.
    start->setTime(QTime(10, 0));
    QCOMPARE(end->time(), QTime(10, 0));
    // Moving the end before the start pulls the start back to match, so both read 07:30.
    end->setTime(QTime(7, 30));
    QCOMPARE(start->time(), QTime(7, 30));
    end->setTime(QTime(9, 0));
    QCOMPARE(start->time(), QTime(7, 30)); // only dragged back, never forward
    // They stay tied whichever conditions are chosen.
    child<QRadioButton>(&d, "radioButton_afterLastTask")->click();
    start->setTime(QTime(11, 0));
    QCOMPARE(end->time(), QTime(11, 0));
}

void TimerEditingTest::editorPresetsReplaceTheText()
{
    EditTaskDialog d;
    auto *titles = child<QComboBox>(&d, "comboBox_title");
    // Choosing a preset title replaces the text with that preset's text.
    titles->setCurrentIndex(2);
    QCOMPARE(d.GetText(), TaskPresets::text(2));
    QCOMPARE(titles->currentText(), QStringLiteral("下班通知"));

    // Typing into the editable combo box extends the title given by SetTitle. Neither SetTitle nor
    // the typing changes the text.
    d.SetText("我自己的话");
    d.SetTitle("自定标题");
    QTest::keyClicks(titles->lineEdit(), "x");
    QString title;
    QVERIFY(d.GetTitle(title));
    QCOMPARE(title, QStringLiteral("自定标题x"));
    QCOMPARE(d.GetText(), QStringLiteral("我自己的话"));

    // Choosing a preset again overwrites the custom text without asking.
    titles->setCurrentIndex(1);
    QCOMPARE(d.GetText(), TaskPresets::text(1));
}

void TimerEditingTest::editorValidation_data()
{
    using Setup = std::function<void(EditTaskDialog &)>;
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("message"); // empty: accepted

    // Shorthand that fetches one of the dialog's named time edits.
    const auto edit = [](EditTaskDialog &d, const char *name) { return child<QTimeEdit>(&d, name); };
    // The time edits drag each other; a file can still bring in crossed times.
    const auto crossTimes = [edit](EditTaskDialog &d) {
        // Blocking signals stops the start change from dragging the end along, which leaves the
        // start at 10:00 after the end at 09:00.
        edit(d, "timeEdit_startTime")->blockSignals(true);
        edit(d, "timeEdit_startTime")->setTime(QTime(10, 0));
        edit(d, "timeEdit_startTime")->blockSignals(false);
    };

    // The dialog passes as built, with the preset title and text.
    QTest::newRow("presets pass") << Setup([](EditTaskDialog &) {}) << QString();
    QTest::newRow("empty title") << Setup([](EditTaskDialog &d) { d.SetTitle(""); })
                                 << "请输入标题和播放内容！";
    QTest::newRow("empty text") << Setup([](EditTaskDialog &d) { d.SetText(""); })
                                << "请输入标题和播放内容！";
    // A title or text made only of blanks counts as present: the check is for emptiness, not for
    // visible content.
    QTest::newRow("blanks pass") << Setup([](EditTaskDialog &d) {
        d.SetTitle(" ");
        d.SetText("  ");
    }) << QString();
    // Both times are clock times here, and the start lies after the end.
    QTest::newRow("start after end") << Setup(crossTimes) << "结束时间必须晚于开始时间！";
    // A task that ends when it starts would never play.
    QTest::newRow("equal times") << Setup([](EditTaskDialog &d) { d.SetEndTime(QTime(8, 0)); })
                                 << "结束时间必须晚于开始时间！";
    // The same crossed times pass once the start is a delay, so the order check applies only to a
    // clock start.
    QTest::newRow("crossed times with a delay start pass") << Setup([crossTimes](EditTaskDialog &d) {
        crossTimes(d);
        d.SetTimeAfterLastTask(5);
    }) << QString();
    // A price task needs a clock end; an end given as a play count is rejected.
    QTest::newRow("price with a play count") << Setup([](EditTaskDialog &d) {
        d.SetPlayPrice(true);
        d.SetExecTimes(2);
    }) << "播报价格时必须设置结束时间！";
    // An announcement is minutes long at most; a longer text is cut into tasks.
    QTest::newRow("longest text passes")
        << Setup([](EditTaskDialog &d) { d.SetText(QString(AnnouncementLength::kMaxChars, u'好')); })
        << QString();
    // One character over kMaxChars is rejected, and the message reports the length it found. The
    // expected message gives 1501 for kMaxChars + 1, so this row also pins kMaxChars at 1500.
    QTest::newRow("text too long") << Setup([](EditTaskDialog &d) {
        d.SetText(QString(AnnouncementLength::kMaxChars + 1, u'好'));
    }) << "文字太长（1501字），每条最多1500字，请分成几条。";
    // A price task needs neither title nor text, because its content is fixed.
    QTest::newRow("price needs no title") << Setup([](EditTaskDialog &d) {
        d.SetPlayPrice(true);
        d.SetTitle("");
        d.SetText("");
    }) << QString();
    // A delay or a count that would be stored as none, or that no shop means.
    const QString delay = QStringLiteral("延时必须在1到86399秒之间！");
    const QString plays = QStringLiteral("重复次数必须在1到9999次之间！");
    // The delay range is 1 to 86399 seconds inclusive. One second short of a day passes, while 0,
    // 86400 and a negative delay all fail with the same message.
    QTest::newRow("delay of a day less a second")
        << Setup([](EditTaskDialog &d) { d.SetTimeAfterLastTask(86399); }) << QString();
    QTest::newRow("no delay") << Setup([](EditTaskDialog &d) { d.SetTimeAfterLastTask(0); }) << delay;
    QTest::newRow("delay of a day") << Setup([](EditTaskDialog &d) { d.SetTimeAfterLastTask(86400); })
                                    << delay;
    QTest::newRow("negative delay") << Setup([](EditTaskDialog &d) { d.SetTimeAfterLastTask(-5); }) << delay;
    // Play counts range from 1 to 9999 inclusive; both 0 and 10000 fail.
    QTest::newRow("9999 plays") << Setup([](EditTaskDialog &d) { d.SetExecTimes(9999); }) << QString();
    QTest::newRow("no plays") << Setup([](EditTaskDialog &d) { d.SetExecTimes(0); }) << plays;
    QTest::newRow("10000 plays") << Setup([](EditTaskDialog &d) { d.SetExecTimes(10000); }) << plays;
    // SetExecTimes(1) selects the count condition first. The field is then overwritten directly so
    // that it holds text that does not parse.
    QTest::newRow("plays not a number") << Setup([](EditTaskDialog &d) {
        d.SetExecTimes(1);
        d.findChild<QLineEdit *>("lineEdit_lastTaskExecTimes")->setText("abc");
    }) << plays;
}

void TimerEditingTest::editorValidation()
{
    using Setup = std::function<void(EditTaskDialog &)>;
    QFETCH(Setup, setup);
    QFETCH(QString, message);

    EditTaskDialog d;
    setup(d);
    // The answerer is told to press OK only when an error box is expected, so that SaveTask's
    // modal message returns.
    ModalAnswerer answers;
    if (!message.isEmpty())
        answers.answer("OK");
    // SaveTask validates the fields. It either accepts the dialog or shows an error and leaves the
    // dialog rejected.
    d.SaveTask();
    if (message.isEmpty()) {
        // On success the dialog is accepted and no message box may have appeared.
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(answers.texts.isEmpty());
        return;
    }
    // Exactly one error box must appear, with the row's message, and the dialog result stays
    // Rejected.
    QCOMPARE(answers.titles, QStringList{"错误"});
    QCOMPARE(answers.texts, QStringList{message});
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

void TimerEditingTest::firstStartShowsTheDefaultTasks()
{
    // TestLocations gives this case its own data location; the check below confirms that no
    // timer.xml exists there yet.
    TestLocations where;
    TimerMode mode(0x02000000);
    auto *table = child<QTableView>(&mode, "tableWidget");
    QCOMPARE(ViewCells::rows(table), 3);
    // With no file, the tab shows the three default tasks.
    QCOMPARE(rowTexts(table, 0), (QStringList{"on", "07:55", "开始营业通知", "重复2次"}));
    QCOMPARE(rowTexts(table, 1), (QStringList{"on", "延时5秒", "播报价格", "12:00"}));
    QCOMPARE(rowTexts(table, 2), (QStringList{"on", "22:00", "下班通知", "重复2次"}));
    // A count end is stored as the count times 10000, so two plays give 20000; a clock end stores
    // 0.
    QCOMPARE(rowData(table, 0), (QVariantList{0, TaskPresets::openingNoticeText(), 20000}));
    QCOMPARE(rowData(table, 1), (QVariantList{5, "PriceReport", 0}));
    QCOMPARE(rowData(table, 2), (QVariantList{0, TaskPresets::text(2), 20000}));
    QCOMPARE(ViewCells::currentRow(table), 2); // the last row loaded

    const QString file = where.dataDir() + "/timer.xml";
    QVERIFY(!QFile::exists(file));
    // Loading the defaults neither writes the file nor schedules a save.
    QVERIFY(!child<QTimer>(&mode, "saveTimer")->isActive());

    // Ctrl+S writes at once.
    mode.show();
    QVERIFY(QTest::qWaitForWindowActive(&mode));
    // The shortcut goes to the focused table, so the window must be active before the key is sent.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_S, Qt::ControlModifier);
    // The expected bytes are built the same way: the defaults are turned into cells and then
    // printed.
    QList<TaskCells> cells;
    for (const TimerTask &t : TimerFile::defaultTasks())
        cells.append(TaskCells::fromTask(t));
    QCOMPARE(readFile(file), TimerFile::print(cells));
}

void TimerEditingTest::anEmptyFileGivesAnEmptyTable()
{
    TestLocations where;
    writeFile(where.dataDir() + "/timer.xml", "");
    // A file that exists but is empty is not treated like a missing one, so no defaults are
    // loaded.
    TimerMode mode(0x02000000);
    QCOMPARE(ViewCells::rows(child<QTableView>(&mode, "tableWidget")), 0);
}

void TimerEditingTest::insertTask_data()
{
    QTest::addColumn<int>("current"); // -1: no current row
    QTest::addColumn<int>("newRow");
    QTest::addColumn<bool>("delayOffered");

    // Each row gives the current row before the insert, the index where the new row must land, and
    // whether the editor allows a delay start.
    QTest::newRow("no current row") << -1 << 0 << true;
    QTest::newRow("after row 0") << 0 << 1 << false;
    QTest::newRow("after row 3") << 3 << 4 << true;
}

void TimerEditingTest::insertTask()
{
    QFETCH(int, current);
    QFETCH(int, newRow);
    QFETCH(bool, delayOffered);

    TestLocations where;
    writeFile(where.dataDir() + "/timer.xml", kFourTasks);
    TimerMode mode(0x02000000);
    auto *table = child<QTableView>(&mode, "tableWidget");
    QCOMPARE(ViewCells::rows(table), 4);
    // When a row is current, column 1 is made the current cell; -1 leaves no current row.
    ViewCells::setCurrent(table, current, current < 0 ? -1 : 1);

    bool offered = false;
    ModalAnswerer answers;
    // Fills both number conditions through the setters and accepts. The 3 plays then appear as end
    // data 30000 and the 7-second delay as start data 7.
    answers.handle([&](QWidget *w) {
        auto *d = qobject_cast<EditTaskDialog *>(w);
        QVERIFY(d);
        offered = child<QRadioButton>(d, "radioButton_afterLastTask")->isEnabled();
        d->SetTimeAfterLastTask(7);
        d->SetExecTimes(3);
        d->SetTitle("新任务");
        d->SetText("新的内容");
        child<QPushButton>(d, "pushButton_yes")->click();
    });
    // InsertTask returns only after the modal editor has been answered by the handler.
    mode.InsertTask();

    QCOMPARE(offered, delayOffered);
    QCOMPARE(ViewCells::rows(table), 5);
    // The new row lands directly after the old current row and becomes current itself.
    QCOMPARE(ViewCells::currentRow(table), newRow);
    QCOMPARE(rowTexts(table, newRow), (QStringList{"on", "延时7秒", "新任务", "重复3次"}));
    QCOMPARE(rowData(table, newRow), (QVariantList{7, "新的内容", 30000}));
    // An accepted insert starts the save timer instead of writing at once.
    QVERIFY(child<QTimer>(&mode, "saveTimer")->isActive());
}

void TimerEditingTest::cancelledInsertChangesNothing()
{
    TestLocations where;
    writeFile(where.dataDir() + "/timer.xml", "<TimerRecords/>");
    TimerMode mode(0x02000000);
    auto *table = child<QTableView>(&mode, "tableWidget");

    // Starting at true lets the check below prove that the handler ran and found the option
    // disabled.
    bool offered = true;
    ModalAnswerer answers;
    answers.handle([&](QWidget *w) {
        offered = child<QRadioButton>(w, "radioButton_afterLastTask")->isEnabled();
        child<QPushButton>(w, "pushButton_cancel")->click();
    });
    mode.InsertTask();
    QVERIFY(!offered); // an empty table has no previous task
    QCOMPARE(ViewCells::rows(table), 0);
    // Cancelling neither adds a row nor schedules a save.
    QVERIFY(!child<QTimer>(&mode, "saveTimer")->isActive());
}

void TimerEditingTest::doubleClickEditsTheRowInOneEditor()
{
    TestLocations where;
    writeFile(where.dataDir() + "/timer.xml", kFourTasks);
    TimerMode mode(0x02000000);
    auto *table = child<QTableView>(&mode, "tableWidget");
    // Row 1 has played once and was switched off by hand.
    mode.model()->setEndData(1, 20001);
    ViewCells::tick(table, 1, false);

    int editors = 0;
    ModalAnswerer answers;
    answers.handle([&](QWidget *w) {
        auto *d = qobject_cast<EditTaskDialog *>(w);
        // Counts how often the editor opens, so the test can prove the nested double-click opened
        // no second editor.
        ++editors;
        // The editor shows the row: a delay, a title with its own text, a count.
        QVERIFY(child<QRadioButton>(d, "radioButton_afterLastTask")->isChecked());
        QCOMPARE(child<QLineEdit>(d, "lineEdit_timeAfterLastTask")->text(), QStringLiteral("5"));
        QCOMPARE(child<QComboBox>(d, "comboBox_title")->currentText(), QStringLiteral("b"));
        QCOMPARE(d->GetText(), QStringLiteral("二"));
        QVERIFY(child<QRadioButton>(d, "radioButton_lastTaskExecTimes")->isChecked());
        QCOMPARE(child<QLineEdit>(d, "lineEdit_lastTaskExecTimes")->text(), QStringLiteral("2"));

        // A second double-click while it is open opens nothing more.
        emit table->doubleClicked(table->model()->index(1, 2));
        // Lets any queued opening run before the editors under the tab are counted.
        QCoreApplication::processEvents();
        QCOMPARE(mode.findChildren<EditTaskDialog *>().size(), 1);

        d->SetExecTimes(4);
        child<QPushButton>(d, "pushButton_yes")->click();
    });
    // The double-click below returns only after the handler has closed the editor.
    ViewCells::setCurrent(table, 1, 1);
    emit table->doubleClicked(table->model()->index(1, 2));

    QCOMPARE(editors, 1);
    // The row stays off: editing it does not tick it again.
    QCOMPARE(rowTexts(table, 1), (QStringList{"off", "延时5秒", "b", "重复4次"}));
    // The new count of 4 replaces 20001 with 40000, so the finished play is dropped.
    QCOMPARE(rowData(table, 1), (QVariantList{5, "二", 40000})); // plays from 0 again
    QVERIFY(child<QTimer>(&mode, "saveTimer")->isActive());

    // The price row opens as a price task with its end time; cancelling keeps the row.
    answers.handle([&](QWidget *w) {
        // A second handler for the next editor, which is opened from the price row.
        ++editors;
        QVERIFY(child<QRadioButton>(w, "radioButton_playPrice")->isChecked());
        QCOMPARE(child<QTimeEdit>(w, "timeEdit_endTime")->time(), QTime(12, 0));
        QCOMPARE(child<QLineEdit>(w, "lineEdit_timeAfterLastTask")->text(), QStringLiteral("9"));
        child<QPushButton>(w, "pushButton_cancel")->click();
    });
    // Double-clicking any column opens the row: column 0 here, column 2 above.
    emit table->doubleClicked(table->model()->index(2, 0));
    QCOMPARE(editors, 2);
    QCOMPARE(rowTexts(table, 2), (QStringList{"on", "延时9秒", "播报价格", "12:00"}));
    // The second handler was used by this editor and is not left for a later dialog.
    QCOMPARE(answers.pending(), 0);
}

void TimerEditingTest::deleteRows()
{
    TestLocations where;
    writeFile(where.dataDir() + "/timer.xml", kFourTasks);
    TimerMode mode(0x02000000);
    auto *table = child<QTableView>(&mode, "tableWidget");
    auto *saveTimer = child<QTimer>(&mode, "saveTimer");

    // With no current row, DelItem does nothing and schedules no save.
    ViewCells::setCurrent(table, -1, -1);
    mode.DelItem();
    QCOMPARE(ViewCells::rows(table), 4);
    QVERIFY(!saveTimer->isActive());

    // The Delete key removes the current row, without asking.
    mode.show();
    QVERIFY(QTest::qWaitForWindowActive(&mode));
    table->setFocus();
    ViewCells::setCurrent(table, 1, 1);
    // Deleting row 1 moves the price row up into row 1.
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(ViewCells::rows(table), 3);
    QCOMPARE(ViewCells::text(table, 1, 2), QStringLiteral("播报价格"));
    QVERIFY(saveTimer->isActive());
    // The timer is stopped so the next checks can tell whether DelAll starts it again.
    saveTimer->stop();

    // DelAll asks first. Answering no, or closing the box, keeps every row, and only yes clears
    // the table. Each of the three calls shows one warning box.
    ModalAnswerer answers;
    answers.answer("否");
    mode.DelAll();
    QCOMPARE(ViewCells::rows(table), 3);
    answers.handle([](QWidget *w) { w->close(); });
    mode.DelAll();
    QCOMPARE(ViewCells::rows(table), 3);
    QVERIFY(!saveTimer->isActive());
    answers.answer("是");
    mode.DelAll();
    QCOMPARE(ViewCells::rows(table), 0);
    QVERIFY(saveTimer->isActive());
    QCOMPARE(answers.titles, (QStringList{"警告", "警告", "警告"}));
    QCOMPARE(answers.texts.first(), QStringLiteral("请确认是否要删除所有记录？"));

    // A burst of edits is written once, a second after the last.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(where.dataDir() + "/timer.xml") &&
                                 readFile(where.dataDir() + "/timer.xml") == "<TimerRecords/>\n",
                             3000);
}

void TimerEditingTest::deletionsAreUndoneNewestFirst()
{
    TestLocations where;
    writeFile(where.dataDir() + "/timer.xml", kFourTasks);
    TimerMode mode(0x02000000);
    auto *table = child<QTableView>(&mode, "tableWidget");
    auto *saveTimer = child<QTimer>(&mode, "saveTimer");
    // Row 2, the price task, is unticked before it is deleted, so the undo can be checked for
    // bringing back the tick state.
    ViewCells::tick(table, 2, false);
    QList<QStringList> original;
    for (int row = 0; row < ViewCells::rows(table); ++row)
        original << rowTexts(table, row);

    // Deleting row 2 and then row 0 leaves only rows b and d.
    ViewCells::setCurrent(table, 2, 1);
    mode.DelItem();
    ViewCells::setCurrent(table, 0, 1);
    mode.DelItem();
    QCOMPARE(ViewCells::rows(table), 2);
    // The timer is stopped so the undo can be seen to start it again.
    saveTimer->stop();

    mode.show();
    QVERIFY(QTest::qWaitForWindowActive(&mode));
    table->setFocus();
    // Ctrl+Z restores the newest deletion first, so the old row 0 comes back at index 0 and there
    // are three rows.
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ViewCells::rows(table), 3);
    QCOMPARE(rowTexts(table, 0), original[0]);
    QVERIFY(saveTimer->isActive());
    // The second undo restores the older deletion, the price row, into its former place.
    mode.undoDelete();
    QCOMPARE(ViewCells::rows(table), 4);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(rowTexts(table, row), original[row]);
    // The price task comes back unticked, as it went.
    QVERIFY(!ViewCells::ticked(table, 2));
    QVERIFY(ViewCells::ticked(table, 3));

    ModalAnswerer answers;
    answers.answer("是");
    // A DelAll is undone as one step: a single undoDelete brings back all four rows.
    mode.DelAll();
    QCOMPARE(ViewCells::rows(table), 0);
    mode.undoDelete();
    QCOMPARE(ViewCells::rows(table), 4);
    // The saved bytes equal the original file even though row 2 is unticked, so the tick is not
    // written, and the undos restored titles, text, times and order exactly.
    mode.SaveFile();
    QCOMPARE(readFile(where.dataDir() + "/timer.xml"), QByteArray(kFourTasks));
}

void TimerEditingTest::loadAndSave()
{
    TestLocations where;
    const QString file = where.dataDir() + "/timer.xml";
    writeFile(file, kFourTasks);
    TimerMode mode(0x02000000);
    auto *table = child<QTableView>(&mode, "tableWidget");

    // Saving what was loaded gives the same bytes.
    mode.SaveFile();
    // Identical bytes show that the writer's indentation, attribute order and empty-element form
    // match the fixture.
    QCOMPARE(readFile(file), QByteArray(kFourTasks));

    // A plan: any element names; it replaces the table and then becomes timer.xml.
    const QString plan = where.dataDir() + "/plan.xml";
    // Root and element names are ignored. In y, the start "s" reads as a delay of 0 and the end
    // "0s" as a play count of 0.
    writeFile(plan, "<P><x title=\"PriceReport\" start=\"07:00\" end=\"08:00\"/>"
                    "<y title=\"t\" start=\"s\" end=\"0s\">零</y></P>");
    // LoadFile replaces the table and makes the last loaded row current.
    mode.LoadFile(plan);
    QCOMPARE(ViewCells::rows(table), 2);
    QCOMPARE(ViewCells::currentRow(table), 1);
    QCOMPARE(rowTexts(table, 1), (QStringList{"on", "延时0秒", "t", "重复0次"}));
    QCOMPARE(rowData(table, 1), (QVariantList{0, "零", 0}));

    // A zero delay and a zero count are written as their cell texts, not in the s form.
    mode.SaveFile();
    QCOMPARE(readFile(file),
             QByteArray("<TimerRecords>\n"
                        "    <record title=\"PriceReport\" start=\"07:00\" end=\"08:00\"/>\n"
                        "    <record title=\"t\" start=\"延时0秒\" end=\"重复0次\">零</record>\n"
                        "</TimerRecords>\n"));
    // Once a restore has put its file in place nothing is written any more.
    writeFile(file, kFourTasks);
    // Holding the save gate makes SaveFile write nothing, so the fixture written just before stays
    // as it was.
    mode.saveGate().hold();
    mode.SaveFile();
    QCOMPARE(readFile(file), QByteArray(kFourTasks));

    // A file that cannot be opened gives the defaults again.
    mode.LoadFile(where.dataDir() + "/missing.xml");
    // Three rows are the defaults, as on a first start.
    QCOMPARE(ViewCells::rows(table), 3);
}

void TimerEditingTest::pendingEditIsSavedWhenTheTabCloses_data()
{
    QTest::addColumn<bool>("fileBefore");  // timer.xml holds the four tasks
    QTest::addColumn<bool>("edit");        // a row is deleted just before closing
    QTest::addColumn<bool>("restoreDone"); // a restore has replaced the files
    QTest::addColumn<int>("recordsAfter"); // -1: no timer.xml afterwards

    // An edit still waiting on the save timer is written when the tab is destroyed, leaving three
    // records. With no edit and no file, none is created. An untouched file keeps four records,
    // and a held gate keeps four despite the edit.
    QTest::newRow("edit in the last second") << true << true << false << 3;
    QTest::newRow("no edit, no file yet") << false << false << false << -1;
    QTest::newRow("no edit") << true << false << false << 4;
    QTest::newRow("edit after a restore") << true << true << true << 4;
}

void TimerEditingTest::pendingEditIsSavedWhenTheTabCloses()
{
    QFETCH(bool, fileBefore);
    QFETCH(bool, edit);
    QFETCH(bool, restoreDone);
    QFETCH(int, recordsAfter);

    TestLocations where;
    const QString file = where.dataDir() + "/timer.xml";
    if (fileBefore)
        writeFile(file, kFourTasks);
    {
        // The tab lives only inside this block, so its destructor runs before the file is checked
        // below.
        TimerMode mode(0x02000000);
        auto *table = child<QTableView>(&mode, "tableWidget");
        if (edit) {
            ViewCells::setCurrent(table, 1, 1);
            mode.DelItem();
            QVERIFY(child<QTimer>(&mode, "saveTimer")->isActive());
        }
        if (restoreDone)
            mode.saveGate().hold();
    }
    if (recordsAfter < 0) {
        // Nothing to keep: the timetable stays unsaved until the operator saves it.
        QVERIFY(!QFile::exists(file));
        return;
    }
    // The record count is enough to tell whether the edited table or the original file ended up on
    // disk.
    QCOMPARE(readFile(file).count("<record"), recordsAfter);
}

void TimerEditingTest::tabLayout()
{
    TestLocations where;
    TimerMode mode(0x02000000);
    auto *table = child<QTableView>(&mode, "tableWidget");
    QCOMPARE(table->model()->columnCount(), 4);
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << table->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{" ", "开始条件", "播放内容", "结束条件"}));
    QVERIFY(!table->verticalHeader()->isVisible());
    // Cells cannot be edited in place; every change goes through the editor.
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(child<QPushButton>(&mode, "pushButton_play")->text(), QStringLiteral("开启（&P）"));
    QCOMPARE(child<QPushButton>(&mode, "pushButton_pause")->text(), QStringLiteral("停止（&Q）"));
    QCOMPARE(child<QPushButton>(&mode, "pushButton_play")->styleSheet(),
             QStringLiteral("background-color:#DFF7F3"));
    QCOMPARE(child<QPushButton>(&mode, "pushButton_pause")->styleSheet(),
             QStringLiteral("background-color:#DFF7F3"));

    QStringList actions;
    // The table's own actions make up its context menu, in this order.
    for (QAction *a : table->actions())
        actions << a->text();
    QCOMPARE(actions, (QStringList{"插入定时任务", "删除选中行", "删除所有行", "上移", "下移"}));
    QCOMPARE(table->contextMenuPolicy(), Qt::ActionsContextMenu);

    // At both widths, columns 0, 1 and 3 keep 16, 70 and 70, which sum to 156. Column 2 takes what
    // is left of the table width after 156 and a further 5.
    for (int width : {400, 640}) {
        mode.resize(width, 300);
        mode.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mode));
        QCOMPARE(table->columnWidth(0), 16);
        QCOMPARE(table->columnWidth(1), 70);
        QCOMPARE(table->columnWidth(3), 70);
        QCOMPARE(table->columnWidth(2), table->width() - 5 - 156);
    }
}

// QTEST_MAIN creates a QApplication, which these widget-building cases need, and runs every slot.
QTEST_MAIN(TimerEditingTest)
#include "test_timer_editing.moc"
