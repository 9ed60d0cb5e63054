/*
 * Edits the day calendar: named day sets with a plan per mode, exception date ranges, a day-set
 * choice for each weekday, and one for holidays. The constructor loads the holiday table and the
 * stored calendar. setCalendar fills the models and boxes, and calendar() reads everything back,
 * so each preview and save works from what is on screen. Renaming or removing a day set refills
 * every choice box and clears exceptions that name a missing set. m_refreshing keeps these refills
 * and model resets from recursing or previewing a half-filled state.
 */
#include "settings/CalendarDialog.h"

#include "common/Clock.h"
#include "core/Mode.h"
#include "settings/CalendarFile.h"
#include "settings/DaySetModel.h"
#include "settings/DaySetPlanDelegate.h"
#include "settings/DayStartFile.h"
#include "settings/ExceptionCellDelegate.h"
#include "settings/ExceptionDateModel.h"
#include "settings/PlanStore.h"
#include "widgets/MessageBoxes.h"

#include "ui_CalendarDialog.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>

namespace {
// The first entries of the choice boxes; choice() turns either into an empty name.
const QString kUnchanged = QStringLiteral("不变");
const QString kByWeekday = QStringLiteral("按星期几");

QString choice(const QComboBox *box)
{
    // The first entry stands for "none"; every other is a name.
    return box && box->currentIndex() > 0 ? box->currentText() : QString();
}
} // namespace

CalendarDialog::CalendarDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::CalendarDialog), m_daySets(new DaySetModel(this)),
      m_exceptions(new ExceptionDateModel(this))
{
    ui->setupUi(this);
    setModal(true);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QTableView *sets = ui->tableWidget_daySets;
    sets->setModel(m_daySets);
    auto *plans = new DaySetPlanDelegate(sets);
    // One plan delegate serves every mode column.
    for (Mode mode : Modes::kAll)
        sets->setItemDelegateForColumn(DaySetModel::planColumn(mode), plans);
    sets->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    QTableView *dates = ui->tableWidget_exceptions;
    dates->setModel(m_exceptions);
    // Kept so refreshDaySetChoices can refill the set box of each exception row.
    m_exceptionCells = new ExceptionCellDelegate(m_daySets, dates);
    dates->setItemDelegate(m_exceptionCells);
    dates->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The boxes of every row stay open, however the row came.
    connect(m_daySets, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { openDaySetBoxes(first, last); });
    // A reset covers all rows; with none, first 0 and last -1 open nothing.
    connect(m_daySets, &QAbstractItemModel::modelReset, this,
            [this] { openDaySetBoxes(0, m_daySets->rowCount() - 1); });
    connect(m_exceptions, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { openExceptionBoxes(first, last); });
    connect(m_exceptions, &QAbstractItemModel::modelReset, this,
            [this] { openExceptionBoxes(0, m_exceptions->rowCount() - 1); });

    connect(ui->pushButton_addDaySet, &QPushButton::clicked, this, &CalendarDialog::AddDaySet);
    connect(ui->pushButton_removeDaySet, &QPushButton::clicked, this, &CalendarDialog::RemoveDaySet);
    connect(ui->pushButton_addException, &QPushButton::clicked, this, &CalendarDialog::AddException);
    connect(ui->pushButton_removeException, &QPushButton::clicked, this, &CalendarDialog::RemoveException);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &CalendarDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &CalendarDialog::reject);
    connect(ui->pushButton_applyToday, &QPushButton::clicked, this, &CalendarDialog::ApplyToday);
    // The day-set choices follow the names; a plan chosen changes what today gets.
    connect(m_daySets, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &topLeft) {
        // A name edit refills the choices, which previews by itself; other edits preview directly
        // unless a refill is running.
        if (topLeft.column() == DaySetModel::NameColumn)
            refreshDaySetChoices();
        else if (!m_refreshing)
            showToday();
    });
    connect(m_exceptions, &QAbstractItemModel::dataChanged, this, [this] {
        if (!m_refreshing)
            showToday();
    });
    // The seven weekday boxes are found by name, comboBox_weekday1 to comboBox_weekday7.
    for (int day = 1; day <= 7; ++day) {
        auto *box = findChild<QComboBox *>(QStringLiteral("comboBox_weekday%1").arg(day));
        connect(box, &QComboBox::currentIndexChanged, this, &CalendarDialog::showToday);
    }
    connect(ui->comboBox_holidays, &QComboBox::currentIndexChanged, this, &CalendarDialog::showToday);

    m_holidays.load();
    const QList<int> years = m_holidays.years();
    // The note names the first and last year the table lists, or the file path when it lists none.
    ui->label_holidayNote->setText((years.isEmpty() ? QStringLiteral("没有节假日数据（") +
                                                          HolidayTable::filePath() + QStringLiteral("）。")
                                                    : QStringLiteral("节假日数据：%1–%2年，可在 %3 中补充。")
                                                          .arg(years.first())
                                                          .arg(years.last())
                                                          .arg(HolidayTable::filePath())) +
                                   QStringLiteral("调休上班日按周一的方案播放。"));

    DayCalendar stored;
    CalendarFile::load(stored);
    setCalendar(stored);
    // Shows from the day-start file whether today's plan was already applied.
    showApplied();
}

CalendarDialog::~CalendarDialog()
{
    delete ui;
}

void CalendarDialog::setCalendar(const DayCalendar &calendar)
{
    // Set while the models are replaced, so their reset and data signals don't preview a
    // half-loaded calendar.
    m_refreshing = true;
    m_daySets->setDaySets(calendar.daySets);
    QList<DayCalendar::Exception> exceptions = calendar.exceptions;
    for (DayCalendar::Exception &e : exceptions) {
        // An exception without an end date shows as one day, ending where it starts.
        if (!e.to.isValid())
            e.to = e.from;
    }
    m_exceptions->setExceptions(exceptions);
    m_refreshing = false;
    // Runs once m_refreshing is cleared and also drops exceptions naming a set that is not in the
    // list; the weekday boxes get their stored choices just below.
    refreshDaySetChoices();
    for (int day = 1; day <= 7; ++day) {
        auto *box = findChild<QComboBox *>(QStringLiteral("comboBox_weekday%1").arg(day));
        // comboBox_weekday1 holds weekdays[0], and so on up to day 7.
        fillDaySetChoice(box, kUnchanged, calendar.weekdays[size_t(day - 1)]);
    }
    fillDaySetChoice(ui->comboBox_holidays, kByWeekday, calendar.holidayDaySet);
    // The preview inside refreshDaySetChoices ran before the boxes held the stored choices; this
    // one reflects them.
    showToday();
}

DayCalendar CalendarDialog::calendar() const
{
    DayCalendar c;
    c.daySets = m_daySets->daySets();
    for (int day = 1; day <= 7; ++day)
        c.weekdays[size_t(day - 1)] =
            choice(findChild<QComboBox *>(QStringLiteral("comboBox_weekday%1").arg(day)));
    c.holidayDaySet = choice(ui->comboBox_holidays);
    c.exceptions = m_exceptions->exceptions();
    return c;
}

void CalendarDialog::openDaySetBoxes(int first, int last)
{
    // Persistent editors keep the plan boxes visible in every mode column, not only while a cell
    // is edited.
    for (int row = first; row <= last; ++row) {
        for (Mode mode : Modes::kAll)
            ui->tableWidget_daySets->openPersistentEditor(
                m_daySets->index(row, DaySetModel::planColumn(mode)));
    }
}

void CalendarDialog::openExceptionBoxes(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        for (int column :
             {ExceptionDateModel::FromColumn, ExceptionDateModel::ToColumn, ExceptionDateModel::SetColumn})
            ui->tableWidget_exceptions->openPersistentEditor(m_exceptions->index(row, column));
    }
}

void CalendarDialog::fillDaySetChoice(QComboBox *box, const QString &emptyText, const QString &current)
{
    if (!box)
        return;
    // Blocked, so clearing and refilling don't fire currentIndexChanged, and with it showToday, at
    // each step.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(emptyText);
    box->addItems(m_daySets->names());
    // A current name not among the sets falls back to the first, empty entry, because findText
    // gives -1.
    const int index = current.isEmpty() ? 0 : box->findText(current);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

void CalendarDialog::refreshDaySetChoices()
{
    // Guards against re-entry: setData below emits dataChanged, whose handler skips the preview
    // while this runs.
    if (m_refreshing)
        return;
    m_refreshing = true;
    for (int day = 1; day <= 7; ++day) {
        auto *box = findChild<QComboBox *>(QStringLiteral("comboBox_weekday%1").arg(day));
        // Each box keeps its name only if a set still has it. After renaming set A to B, a box
        // that showed A shows 不变, and the holiday box shows 按星期几.
        fillDaySetChoice(box, kUnchanged, choice(box));
    }
    fillDaySetChoice(ui->comboBox_holidays, kByWeekday, choice(ui->comboBox_holidays));
    // An exception whose day set is gone by that name gets 不变, as its box shows.
    const QStringList names = m_daySets->names();
    for (int row = 0; row < m_exceptions->rowCount(); ++row) {
        const QModelIndex set = m_exceptions->index(row, ExceptionDateModel::SetColumn);
        if (!names.contains(set.data(Qt::EditRole).toString()))
            m_exceptions->setData(set, QString());
        // Refills the row's open box, found as its index widget, with the current names.
        m_exceptionCells->refillDaySets(ui->tableWidget_exceptions->indexWidget(set));
    }
    m_refreshing = false;
    showToday();
}

void CalendarDialog::showToday()
{
    const QDate today = Clock::localNow().date();
    // Previews from the on-screen state, saved or not.
    const DayCalendar c = calendar();
    ui->label_today->setText(
        QStringLiteral("今天 ") + DayCalendar::describe(today, c.resolve(today, m_holidays)) +
        QStringLiteral("；明天 ") +
        DayCalendar::describe(today.addDays(1), c.resolve(today.addDays(1), m_holidays)));
}

void CalendarDialog::AddDaySet()
{
    // The new row's plan editors open through rowsInserted; the name cell is then put into
    // editing.
    m_daySets->appendDaySet({});
    const QModelIndex name = m_daySets->index(m_daySets->rowCount() - 1, DaySetModel::NameColumn);
    ui->tableWidget_daySets->setCurrentIndex(name);
    ui->tableWidget_daySets->edit(name);
}

void CalendarDialog::RemoveDaySet()
{
    // Nothing is refreshed when removeDaySet reports no removal.
    if (!m_daySets->removeDaySet(ui->tableWidget_daySets->currentIndex().row()))
        return;
    refreshDaySetChoices();
}

void CalendarDialog::AddException()
{
    const QDate today = Clock::localNow().date();
    // A new exception covers today only, with no set and no note.
    m_exceptions->appendException({today, today, QString(), QString()});
    ui->tableWidget_exceptions->setCurrentIndex(
        m_exceptions->index(m_exceptions->rowCount() - 1, ExceptionDateModel::NoteColumn));
    showToday();
}

void CalendarDialog::RemoveException()
{
    if (!m_exceptions->removeException(ui->tableWidget_exceptions->currentIndex().row()))
        return;
    showToday();
}

QString CalendarDialog::validationError() const
{
    const DayCalendar c = calendar();
    QSet<QString> names;
    // Checked in table order; only the first problem found is reported.
    for (const DayCalendar::DaySet &set : c.daySets) {
        if (set.name.isEmpty())
            return QStringLiteral("请输入日程方案的名称！");
        if (names.contains(set.name))
            return QStringLiteral("日程方案‘") + set.name + QStringLiteral("’重名！");
        names.insert(set.name);
    }
    for (const DayCalendar::Exception &e : c.exceptions) {
        // Equal start and end dates make a one-day range, which passes.
        if (e.to < e.from)
            return QStringLiteral("特殊日期的结束日期不能早于开始日期！");
    }
    return QString();
}

bool CalendarDialog::saveCalendar()
{
    const QString error = validationError();
    if (!error.isEmpty()) {
        MessageBoxes::critical(QStringLiteral("错误"), error);
        return false;
    }
    // Only a calendar that passed validation is written.
    if (!CalendarFile::save(calendar())) {
        MessageBoxes::critical(QStringLiteral("错误"),
                               QStringLiteral("保存日程方案失败，可能是磁盘空间已满或没有文件操作权限！"));
        return false;
    }
    return true;
}

void CalendarDialog::accept()
{
    // The dialog stays open when validation or saving fails.
    if (saveCalendar())
        QDialog::accept();
}

void CalendarDialog::ApplyToday()
{
    if (!MessageBoxes::ask(QStringLiteral("询问"),
                           QStringLiteral("确定按今天的日程方案用预案覆盖当前的列表吗？")))
        return;
    // Saved first, so nothing is applied from a calendar that fails validation or cannot be
    // written.
    if (!saveCalendar())
        return;
    emit applyToday();
    // Read again after applyToday is emitted, so the label shows the day-start file as it stands
    // then.
    showApplied();
}

void CalendarDialog::showApplied()
{
    const DayStartFile::State state = DayStartFile::load();
    const QDate today = Clock::localNow().date();
    ui->label_applied->setText(
        QStringLiteral("每天零点和启动时（当天首次）自动应用当天的方案；") +
        (state.applied == today
             ? QStringLiteral("今天已于 %1 应用").arg(state.at.toString(QStringLiteral("HH:mm")))
             : QStringLiteral("今天尚未应用")));
}
