// The settings page's additions for the calendar: the 日程方案 dialog that
// writes Calendar.xml, the backup and restore that carry it, and the
// 开机自动运行 box that writes or removes the XDG autostart entry (in a
// temporary home).

#include "common/Clock.h"
#include "core/AppSettings.h"
#include "core/Autostart.h"
#include "core/Mode.h"
#include "settings/CalendarDialog.h"
#include "settings/CalendarFile.h"
#include "settings/DataBackup.h"
#include "settings/DayStartFile.h"
#include "settings/PlanMng.h"
#include "settings/PlanStore.h"
#include "settings/Settings.h"
#include "support/ModalAnswerer.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// HOME and XDG_CONFIG_HOME point into a temporary folder while it lives.
class TemporaryHome
{
public:
    // Member initializers run before the body, so the caller's HOME and XDG_CONFIG_HOME are
    // captured before they are overwritten; m_hadConfig lets the destructor tell an unset variable
    // from one set to an empty value.
    explicit TemporaryHome(bool withConfigHome)
        : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME")),
          m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        // HOME becomes the temporary folder plus /home; the folder itself is not created here,
        // only the variable points there.
        qputenv("HOME", m_dir.path().toUtf8() + "/home");
        // Without withConfigHome the variable is removed, so the autostart path has to fall back
        // to HOME/.config, which is the second data row.
        if (withConfigHome)
            qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8() + "/config");
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    // Puts the caller's environment back so later tests see their own home; m_dir is destroyed
    // after this body and removes the folder.
    ~TemporaryHome()
    {
        qputenv("HOME", m_home);
        // A variable that was unset before stays unset, rather than becoming set to the empty
        // captured value.
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_config);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QString path() const { return m_dir.path(); }

private:
    // Declared first, so it exists before the constructor body reads its path.
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
    bool m_hadConfig;
};

// Gives the combo box that a table cell uses as its editor, or null when the cell has no editor of
// that type, since qobject_cast yields null on a mismatch.
QComboBox *cellBox(QTableView *table, int row, int column)
{
    return qobject_cast<QComboBox *>(ViewCells::editor(table, row, column));
}

QDateEdit *cellDate(QTableView *table, int row, int column)
{
    return qobject_cast<QDateEdit *>(ViewCells::editor(table, row, column));
}

} // namespace

class CalendarSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // A fresh set of data locations and default settings for each test, so plans and Calendar.xml
    // written by one test are not seen by the next.
    void init()
    {
        m_locations = std::make_unique<TestLocations>();
        AppSettings::instance().resetToDefaults();
    }
    void cleanup() { m_locations.reset(); }

    void autostartBoxWritesAndRemovesTheEntry_data()
    {
        QTest::addColumn<bool>("withConfigHome");
        QTest::addColumn<QString>("entry"); // below the temporary folder
        // Paths are relative to the temporary folder: under config/autostart when XDG_CONFIG_HOME
        // is set, under home/.config/autostart when it is not.
        QTest::newRow("XDG_CONFIG_HOME set") << true << "/config/autostart/ostrevan.desktop";
        QTest::newRow("XDG_CONFIG_HOME unset") << false << "/home/.config/autostart/ostrevan.desktop";
    }

    void autostartBoxWritesAndRemovesTheEntry()
    {
        QFETCH(bool, withConfigHome);
        QFETCH(QString, entry);
        // home must outlive every Settings page below, and the entry path is checked right after
        // the environment changes.
        TemporaryHome home(withConfigHome);
        const QString path = home.path() + entry;
        QCOMPARE(Autostart::entryPath(), path);

        Settings page;
        auto *box = page.findChild<QCheckBox *>("checkBox_autostart");
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("开机自动运行（并开启定时播放）"));
        // A fresh home has no entry, so the box starts unchecked.
        QVERIFY(!box->isChecked());
        // Clicking alone writes the file; no OK or apply step is involved.
        box->click();
        QVERIFY(QFile::exists(path));
        const QByteArray written = readFile(path);
        QVERIFY(written.startsWith("[Desktop Entry]\nType=Application\n"));
        // The Exec line is the quoted program path followed by --start-timer.
        QVERIFY(written.contains("\nExec=\"" + QFile::encodeName(QCoreApplication::applicationFilePath()) +
                                 "\" --start-timer\n"));

        // A new page shows what is on disk.
        {
            // Kept in its own scope so this second page is gone before the first page's box is
            // clicked again.
            Settings again;
            QVERIFY(again.findChild<QCheckBox *>("checkBox_autostart")->isChecked());
        }
        box->click();
        QVERIFY(!QFile::exists(path));
        Settings after;
        QVERIFY(!after.findChild<QCheckBox *>("checkBox_autostart")->isChecked());
    }

    void autostartEntryQuotesTheProgramPath()
    {
        // The desktop entry rules: the argument in double quotes, with ", `, $
        // and \ escaped by a backslash, and every backslash doubled again.
        const QByteArray entry = Autostart::entry(QStringLiteral("/opt/my shop/a\"b`c$d\\e/ostrevan"));
        // Worked through: a"b`c$d\e first becomes a\"b\`c\$d\\e, then each backslash is doubled to
        // give a\\"b\\`c\\$d\\\\e; the C++ literal doubles them once more. On failure the whole
        // entry is printed.
        QVERIFY2(
            entry.contains("\nExec=\"/opt/my shop/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e/ostrevan\" --start-timer\n"),
            entry.constData());
    }

    void dialogWritesTheCalendar()
    {
        // The plan folder has to exist before plan files can be written into it.
        QVERIFY(QDir().mkpath(PlanStore::planDir()));
        writeFile(PlanStore::planFile("周末报价"), "<PriceRecords/>\n");
        writeFile(PlanStore::planFile("周末定时"), "<TimerRecords/>\n");
        writeFile(PlanStore::planFile("平日文字"), "<SimpleMode/>\n");
        // Registers each plan with the type name of its mode; the dialog's plan boxes choose plans
        // by that type.
        QVERIFY(PlanStore::save({{"周末报价", Modes::planTypeName(Mode::Price)},
                                 {"周末定时", Modes::planTypeName(Mode::Timer)},
                                 {"平日文字", Modes::planTypeName(Mode::Text)}}));

        Settings page;
        ModalAnswerer answerer;
        // The handler runs while the modal dialog opened by the click below is showing, and it
        // must end by closing it.
        answerer.handle([](QWidget *w) {
            auto *dialog = qobject_cast<CalendarDialog *>(w);
            QVERIFY(dialog);
            auto *sets = dialog->findChild<QTableView *>("tableWidget_daySets");
            dialog->findChild<QPushButton *>("pushButton_addDaySet")->click();
            ViewCells::setText(sets, 0, 0, "周末");
            // Only the plans of the column's mode are offered.
            QCOMPARE(cellBox(sets, 0, 1 + int(Mode::Price))->count(), 2);
            cellBox(sets, 0, 1 + int(Mode::Price))->setCurrentText("周末报价");
            cellBox(sets, 0, 1 + int(Mode::Timer))->setCurrentText("周末定时");
            // Weekday boxes are numbered 1 to 7 and saved at index day − 1, so days 6 and 7 land
            // in weekdays[5] and weekdays[6].
            for (int day : {6, 7})
                dialog->findChild<QComboBox *>(QString("comboBox_weekday%1").arg(day))
                    ->setCurrentText("周末");
            dialog->findChild<QComboBox *>("comboBox_holidays")->setCurrentText("周末");
            // An exception row has the first date, last date, day set and note in columns 0 to 3.
            dialog->findChild<QPushButton *>("pushButton_addException")->click();
            auto *dates = dialog->findChild<QTableView *>("tableWidget_exceptions");
            cellDate(dates, 0, 0)->setDate(QDate(2025, 12, 20));
            cellDate(dates, 0, 1)->setDate(QDate(2025, 12, 22));
            cellBox(dates, 0, 2)->setCurrentText("周末");
            ViewCells::setText(dates, 0, 3, "店庆");
            // OK is clicked inside the handler, so Calendar.xml is written before the page's click
            // returns.
            dialog->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        page.findChild<QPushButton *>("pushButton_calendar")->click();
        // Zero pending shows that the handler ran, so the click did open the dialog.
        QCOMPARE(answerer.pending(), 0);

        DayCalendar saved;
        QVERIFY(CalendarFile::load(saved));
        DayCalendar expected;
        // Plans are indexed by int(Mode): the text slot 0 is empty because no text plan was
        // chosen, price is slot 1 and timer slot 2.
        expected.daySets = {{"周末", {"", "周末报价", "周末定时"}}};
        expected.weekdays[5] = expected.weekdays[6] = "周末";
        expected.holidayDaySet = "周末";
        expected.exceptions = {{QDate(2025, 12, 20), QDate(2025, 12, 22), "周末", "店庆"}};
        QCOMPARE(saved, expected);

        // Opened again, it shows what was saved.
        CalendarDialog again;
        QCOMPARE(again.calendar(), expected);
    }

    // A plan a day set uses and that is gone is shown in red; the dialog says
    // when the plans are applied and applies today's on request; deleting a
    // plan in use names the day sets that use it.
    void plansOfTheDaySetsInTheDialog()
    {
        QVERIFY(QDir().mkpath(PlanStore::planDir()));
        writeFile(PlanStore::planFile("周末报价"), "<PriceRecords/>\n");
        writeFile(PlanStore::planFile("周末定时"), "<TimerRecords/>\n");
        QVERIFY(PlanStore::save({{"周末报价", Modes::planTypeName(Mode::Price)},
                                 {"周末定时", Modes::planTypeName(Mode::Timer)}}));
        DayCalendar calendar;
        // The timer plan is used by both day sets and the price plan only by 周末, so the two delete
        // questions below name different day sets.
        calendar.daySets = {{"周末", {"", "周末报价", "周末定时"}}, {"店庆", {"", "", "周末定时"}}};
        calendar.weekdays.fill("周末");
        QVERIFY(CalendarFile::save(calendar));

        // Deleting the timer plan: the question names both day sets.
        {
            // Rows follow the saved plan order: row 0 is 周末报价 and row 1 is 周末定时.
            PlanMng plans(nullptr);
            auto *table = plans.findChild<QTableView *>("tableWidget");
            QCOMPARE(ViewCells::text(table, 1, 0), QStringLiteral("周末定时"));
            ModalAnswerer answerer;
            answerer.answer(QStringLiteral("是"));
            // Column 3 holds each row's delete button; the queued 是 lets the deletion go ahead.
            qobject_cast<QPushButton *>(ViewCells::editor(table, 1, 3))->click();
            QCOMPARE(answerer.texts,
                     QStringList{QStringLiteral(
                         "日程方案‘周末’、‘店庆’正在使用此预案，删除后这些日子将不再更换该列表。"
                         "确定删除预案‘周末定时’吗？")});
            // A plan no day set uses is asked about as before.
            answerer.answer(QStringLiteral("否"));
            // Answered 否, so 周末报价 stays; only 周末 uses it, so only that day set is named.
            qobject_cast<QPushButton *>(ViewCells::editor(table, 0, 3))->click();
            QCOMPARE(answerer.texts.last(),
                     QStringLiteral("日程方案‘周末’正在使用此预案，删除后这些日子将不再更换该列表。"
                                    "确定删除预案‘周末报价’吗？"));
        }
        // The plan file is gone, but Calendar.xml still names it, which is what the dialog below
        // has to flag.
        QVERIFY(!QFile::exists(PlanStore::planFile("周末定时")));

        CalendarDialog dialog;
        auto *sets = dialog.findChild<QTableView *>("tableWidget_daySets");
        QComboBox *timer = cellBox(sets, 0, 1 + int(Mode::Timer));
        QComboBox *price = cellBox(sets, 0, 1 + int(Mode::Price));
        QCOMPARE(timer->currentText(), QStringLiteral("周末定时"));
        // A plan that is named but missing gets the red style and a tooltip; the existing price
        // plan gets no style at all.
        QVERIFY(timer->styleSheet().contains("#C00000"));
        QCOMPARE(timer->toolTip(), QStringLiteral("预案不存在，这一天将不更换此列表"));
        QVERIFY(price->styleSheet().isEmpty());
        // Choosing index 0 (不变) leaves nothing missing, so the warning style is cleared straight
        // away.
        timer->setCurrentIndex(0); // 不变: nothing missing any more
        QVERIFY(timer->styleSheet().isEmpty());

        auto *applied = dialog.findChild<QLabel *>("label_applied");
        QCOMPARE(applied->text(),
                 QStringLiteral("每天零点和启动时（当天首次）自动应用当天的方案；今天尚未应用"));
        // The button writes the calendar as shown, then asks for today's plans.
        int asked = 0;
        // Stands in for whoever handles applyToday: it records today's start at 07:05, which the
        // label is expected to show afterwards.
        connect(&dialog, &CalendarDialog::applyToday, this, [&asked] {
            ++asked;
            QVERIFY(DayStartFile::save({Clock::localNow().date(), QTime(7, 5), false}));
        });
        ModalAnswerer answerer;
        // After a 否 answer to the confirmation, applyToday is not emitted.
        answerer.answer(QStringLiteral("否"));
        dialog.findChild<QPushButton *>("pushButton_applyToday")->click();
        QCOMPARE(asked, 0);
        answerer.answer(QStringLiteral("是"));
        dialog.findChild<QPushButton *>("pushButton_applyToday")->click();
        QCOMPARE(asked, 1);
        QCOMPARE(answerer.texts.last(), QStringLiteral("确定按今天的日程方案用预案覆盖当前的列表吗？"));
        DayCalendar saved;
        QVERIFY(CalendarFile::load(saved));
        // The timer box was set to 不变 above, so the calendar written by the button has an empty
        // timer slot.
        QVERIFY(saved.daySets[0].plans[size_t(Mode::Timer)].isEmpty());
        QCOMPARE(applied->text(),
                 QStringLiteral("每天零点和启动时（当天首次）自动应用当天的方案；今天已于 07:05 应用"));
    }

    // The day-set boxes follow the names as they are typed: a renamed or
    // deleted day set is no longer offered, and a date that had it gets 不变.
    void dayChoicesFollowTheDaySetNames()
    {
        DayCalendar calendar;
        // Day sets with no plans, enough for checking names alone.
        calendar.daySets = {{"周末", {}}, {"店庆", {}}};
        calendar.weekdays[0] = "店庆";
        // The first exception has an invalid end date, which the dialog shows as the start date.
        calendar.exceptions = {{QDate(2025, 12, 20), QDate(), "店庆", ""},
                               {QDate(2025, 12, 24), QDate(2025, 12, 25), "周末", "平安夜"}};
        QVERIFY(CalendarFile::save(calendar));
        CalendarDialog dialog;
        auto *sets = dialog.findChild<QTableView *>("tableWidget_daySets");
        auto *dates = dialog.findChild<QTableView *>("tableWidget_exceptions");
        // A range saved without its end lasts one day.
        QCOMPARE(cellDate(dates, 0, 1)->date(), QDate(2025, 12, 20));
        QCOMPARE(cellBox(dates, 0, 2)->currentText(), QStringLiteral("店庆"));
        // Three choices: 不变 plus the two day-set names.
        QCOMPARE(cellBox(dates, 1, 2)->count(), 3);

        // Renaming row 1 in the name column changes every day-set box at once, before any save.
        ViewCells::setText(sets, 1, 0, "周年庆");
        QCOMPARE(cellBox(dates, 0, 2)->currentText(), QStringLiteral("不变"));
        // The renamed day set keeps its place after 不变 and 周末.
        QCOMPARE(cellBox(dates, 0, 2)->itemText(2), QStringLiteral("周年庆"));
        // weekdays[0] maps to comboBox_weekday1; it had 店庆, so it drops to 不变.
        QCOMPARE(dialog.findChild<QComboBox *>("comboBox_weekday1")->currentText(), QStringLiteral("不变"));
        cellBox(dates, 0, 2)->setCurrentText("周年庆");
        QCOMPARE(dialog.calendar().exceptions[0].daySet, QStringLiteral("周年庆"));

        // Selects the 周末 row so the remove button deletes that one.
        ViewCells::setCurrent(sets, 0);
        dialog.findChild<QPushButton *>("pushButton_removeDaySet")->click();
        QCOMPARE(ViewCells::rows(sets), 1);
        QCOMPARE(cellBox(dates, 1, 2)->currentText(), QStringLiteral("不变"));
        // Only 不变 and 周年庆 are left to choose from.
        QCOMPARE(cellBox(dates, 1, 2)->count(), 2);
        const DayCalendar shown = dialog.calendar();
        QCOMPARE(shown.exceptions[0].daySet, QStringLiteral("周年庆"));
        // 不变 is read back as an empty day set, while the note of the same row is kept.
        QVERIFY(shown.exceptions[1].daySet.isEmpty());
        QCOMPARE(shown.exceptions[1].note, QStringLiteral("平安夜"));

        ViewCells::setCurrent(dates, 0);
        dialog.findChild<QPushButton *>("pushButton_removeException")->click();
        QCOMPARE(dialog.calendar().exceptions.size(), 1);
        // The remaining row's first date is shown as yyyy-MM-dd text.
        QCOMPARE(ViewCells::text(dates, 0, 0), QStringLiteral("2025-12-24"));
    }

    // The boxes in the tables are ordinary boxes to the keyboard: Escape on
    // one closes the dialog, as it did on any other box.
    void escapeOnABoxInATableClosesTheDialog_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("column");
        QTest::newRow("plan") << "tableWidget_daySets" << 1 + int(Mode::Price);
        QTest::newRow("first day") << "tableWidget_exceptions" << 0;
        QTest::newRow("day set") << "tableWidget_exceptions" << 2;
    }

    void escapeOnABoxInATableClosesTheDialog()
    {
        QFETCH(QString, table);
        QFETCH(int, column);
        DayCalendar calendar;
        calendar.daySets = {{"周末", {}}};
        calendar.exceptions = {{QDate(2025, 12, 20), QDate(2025, 12, 20), "周末", ""}};
        QVERIFY(CalendarFile::save(calendar));
        CalendarDialog dialog;
        // The dialog is shown and exposed so that the key press goes through real focus handling.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QWidget *box = ViewCells::editor(dialog.findChild<QTableView *>(table), 0, column);
        QVERIFY(box);
        box->setFocus();
        // Escape must not be consumed by the cell's editor; it has to reach the dialog, which
        // rejects.
        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void dialogRefusesWhatCannotBeStored_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("backwardsRange");
        QTest::addColumn<QString>("message");
        QTest::newRow("two day sets of one name")
            << QStringList{"周末", "周末"} << false << "日程方案‘周末’重名！";
        QTest::newRow("a day set without a name") << QStringList{""} << false << "请输入日程方案的名称！";
        QTest::newRow("a range that ends before it starts")
            << QStringList{"店庆"} << true << "特殊日期的结束日期不能早于开始日期！";
    }

    void dialogRefusesWhatCannotBeStored()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, backwardsRange);
        QFETCH(QString, message);

        CalendarDialog dialog;
        auto *sets = dialog.findChild<QTableView *>("tableWidget_daySets");
        for (const QString &name : names) {
            // Rows are added through the dialog's methods rather than its buttons; each new row is
            // the last one.
            dialog.AddDaySet();
            ViewCells::setText(sets, ViewCells::rows(sets) - 1, 0, name);
        }
        if (backwardsRange) {
            dialog.AddException();
            auto *dates = dialog.findChild<QTableView *>("tableWidget_exceptions");
            cellDate(dates, 0, 0)->setDate(QDate(2025, 12, 22));
            cellDate(dates, 0, 1)->setDate(QDate(2025, 12, 20));
        }
        ModalAnswerer answerer;
        // Answers the warning box that accept() shows when validation fails.
        answerer.answer(QStringLiteral("确定"));
        // accept() checks the rows first; on an error it shows the message, stays rejected and
        // writes nothing.
        dialog.accept();
        QCOMPARE(answerer.texts, QStringList{message});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!CalendarFile::exists());
    }

    void backupCarriesTheCalendarWhenThereIsOne()
    {
        const QString dir = m_locations->dataDir() + '/';
        // The list files are written so that the backup has them to copy; each content names its
        // file so a restore can be told apart.
        for (const char *name : {"price.xml", "SimpleMode.xml", "timer.xml"})
            writeFile(dir + name, QByteArray(name) + " v1");
        writeFile(dir + "Calendar.xml", "<Calendar/>\n");
        // The backup places Calendar.xml.bak beside Calendar.xml.
        QVERIFY(DataBackup::backup());
        QCOMPARE(readFile(dir + "Calendar.xml.bak"), QByteArray("<Calendar/>\n"));

        writeFile(dir + "Calendar.xml", "<Calendar>changed</Calendar>\n");
        QVERIFY(DataBackup::restore());
        QCOMPARE(readFile(dir + "Calendar.xml"), QByteArray("<Calendar/>\n"));

        // A backup made without a calendar leaves none behind to restore, and
        // restoring it keeps the calendar there is.
        QFile::remove(dir + "Calendar.xml");
        QVERIFY(DataBackup::backup());
        QVERIFY(!QFile::exists(dir + "Calendar.xml.bak"));
        writeFile(dir + "Calendar.xml", "<Calendar>new</Calendar>\n");
        // With no .bak, restoring leaves the current calendar as it is, while the list files still
        // come back from their backup.
        QVERIFY(DataBackup::restore());
        QCOMPARE(readFile(dir + "Calendar.xml"), QByteArray("<Calendar>new</Calendar>\n"));
        QCOMPARE(readFile(dir + "timer.xml"), QByteArray("timer.xml v1"));
    }

private:
    // Created in init and reset in cleanup, so each test has its own locations.
    std::unique_ptr<TestLocations> m_locations;
};

// A full application object is needed because the tests build widgets.
QTEST_MAIN(CalendarSettingsTest)
#include "tst_calendar_settings.moc"
