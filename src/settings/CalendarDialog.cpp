#include "settings/CalendarDialog.h"

#include "common/Clock.h"
#include "core/Mode.h"
#include "settings/CalendarFile.h"
#include "settings/DayStartFile.h"
#include "settings/PlanStore.h"
#include "widgets/MessageBoxes.h"

#include "ui_CalendarDialog.h"

#include <QBrush>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>

namespace {
enum DaySetColumn { NameColumn = 0 }; // then one column per mode, Mode + 1
enum ExceptionColumn { FromColumn = 0, ToColumn = 1, SetColumn = 2, NoteColumn = 3 };

const QString kUnchanged = QStringLiteral("不变");
const QString kByWeekday = QStringLiteral("按星期几");

QString choice(const QComboBox *box)
{
    // The first entry stands for "none"; every other is a name.
    return box && box->currentIndex() > 0 ? box->currentText() : QString();
}

QDateEdit *dateEdit(QDate date)
{
    auto *edit = new QDateEdit(date);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    return edit;
}
} // namespace

CalendarDialog::CalendarDialog(QWidget *parent) : QDialog(parent), ui(new Ui::CalendarDialog)
{
    ui->setupUi(this);
    setModal(true);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    ui->tableWidget_daySets->setHorizontalHeaderLabels(
        {QStringLiteral("方案名"), Modes::planTypeName(Mode::Text), Modes::planTypeName(Mode::Price),
         Modes::planTypeName(Mode::Timer)});
    ui->tableWidget_daySets->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tableWidget_exceptions->setHorizontalHeaderLabels(
        {QStringLiteral("开始日期"), QStringLiteral("结束日期"), QStringLiteral("日程方案"),
         QStringLiteral("说明")});
    ui->tableWidget_exceptions->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    connect(ui->pushButton_addDaySet, &QPushButton::clicked, this, &CalendarDialog::AddDaySet);
    connect(ui->pushButton_removeDaySet, &QPushButton::clicked, this, &CalendarDialog::RemoveDaySet);
    connect(ui->pushButton_addException, &QPushButton::clicked, this, &CalendarDialog::AddException);
    connect(ui->pushButton_removeException, &QPushButton::clicked, this, &CalendarDialog::RemoveException);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &CalendarDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &CalendarDialog::reject);
    connect(ui->pushButton_applyToday, &QPushButton::clicked, this, &CalendarDialog::ApplyToday);
    connect(ui->tableWidget_daySets, &QTableWidget::itemChanged, this, [this] { refreshDaySetChoices(); });
    for (int day = 1; day <= 7; ++day) {
        auto *box = findChild<QComboBox *>(QStringLiteral("comboBox_weekday%1").arg(day));
        connect(box, &QComboBox::currentIndexChanged, this, &CalendarDialog::showToday);
    }
    connect(ui->comboBox_holidays, &QComboBox::currentIndexChanged, this, &CalendarDialog::showToday);

    m_holidays.load();
    const QList<int> years = m_holidays.years();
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
    showApplied();
}

CalendarDialog::~CalendarDialog()
{
    delete ui;
}

void CalendarDialog::setCalendar(const DayCalendar &calendar)
{
    m_refreshing = true;
    ui->tableWidget_daySets->setRowCount(0);
    for (const DayCalendar::DaySet &set : calendar.daySets)
        addDaySetRow(set);
    ui->tableWidget_exceptions->setRowCount(0);
    for (const DayCalendar::Exception &e : calendar.exceptions)
        addExceptionRow(e);
    m_refreshing = false;
    refreshDaySetChoices();
    for (int day = 1; day <= 7; ++day) {
        auto *box = findChild<QComboBox *>(QStringLiteral("comboBox_weekday%1").arg(day));
        fillDaySetChoice(box, kUnchanged, calendar.weekdays[size_t(day - 1)]);
    }
    fillDaySetChoice(ui->comboBox_holidays, kByWeekday, calendar.holidayDaySet);
    for (int row = 0; row < calendar.exceptions.size(); ++row) {
        fillDaySetChoice(qobject_cast<QComboBox *>(ui->tableWidget_exceptions->cellWidget(row, SetColumn)),
                         kUnchanged, calendar.exceptions[row].daySet);
    }
    showToday();
}

DayCalendar CalendarDialog::calendar() const
{
    DayCalendar c;
    QTableWidget *sets = ui->tableWidget_daySets;
    for (int row = 0; row < sets->rowCount(); ++row) {
        DayCalendar::DaySet set;
        const QTableWidgetItem *name = sets->item(row, NameColumn);
        set.name = name ? name->text().trimmed() : QString();
        for (Mode mode : Modes::kAll)
            set.plans[size_t(mode)] = choice(qobject_cast<QComboBox *>(sets->cellWidget(row, int(mode) + 1)));
        c.daySets.append(set);
    }
    for (int day = 1; day <= 7; ++day)
        c.weekdays[size_t(day - 1)] =
            choice(findChild<QComboBox *>(QStringLiteral("comboBox_weekday%1").arg(day)));
    c.holidayDaySet = choice(ui->comboBox_holidays);
    QTableWidget *dates = ui->tableWidget_exceptions;
    for (int row = 0; row < dates->rowCount(); ++row) {
        DayCalendar::Exception e;
        e.from = qobject_cast<QDateEdit *>(dates->cellWidget(row, FromColumn))->date();
        e.to = qobject_cast<QDateEdit *>(dates->cellWidget(row, ToColumn))->date();
        e.daySet = choice(qobject_cast<QComboBox *>(dates->cellWidget(row, SetColumn)));
        const QTableWidgetItem *note = dates->item(row, NoteColumn);
        e.note = note ? note->text().trimmed() : QString();
        c.exceptions.append(e);
    }
    return c;
}

void CalendarDialog::addDaySetRow(const DayCalendar::DaySet &set)
{
    QTableWidget *table = ui->tableWidget_daySets;
    const bool refreshing = m_refreshing;
    m_refreshing = true;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, NameColumn, new QTableWidgetItem(set.name));
    const QList<PlanStore::Entry> plans = PlanStore::load();
    for (Mode mode : Modes::kAll) {
        auto *box = new QComboBox;
        box->addItem(kUnchanged);
        for (const PlanStore::Entry &plan : plans) {
            if (plan.type == Modes::planTypeName(mode))
                box->addItem(plan.name);
        }
        const QString wanted = set.plans[size_t(mode)];
        if (!wanted.isEmpty()) {
            // A plan deleted since stays chosen, so nothing changes unnoticed;
            // it is shown in red, and the day start refuses it and says so.
            if (box->findText(wanted) < 0)
                box->addItem(wanted);
            box->setCurrentIndex(box->findText(wanted));
        }
        for (int i = 1; i < box->count(); ++i) {
            const bool saved =
                plans.contains(PlanStore::Entry{box->itemText(i), Modes::planTypeName(mode)}) &&
                PlanStore::isLoadable(box->itemText(i));
            if (!saved) {
                box->setItemData(i, QBrush(Qt::red), Qt::ForegroundRole);
                box->setItemData(i, QStringLiteral("预案不存在"), Qt::ToolTipRole);
            }
        }
        markMissingPlan(box);
        connect(box, &QComboBox::currentIndexChanged, box, [box] { markMissingPlan(box); });
        table->setCellWidget(row, int(mode) + 1, box);
    }
    m_refreshing = refreshing;
}

void CalendarDialog::addExceptionRow(const DayCalendar::Exception &e)
{
    QTableWidget *table = ui->tableWidget_exceptions;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setCellWidget(row, FromColumn, dateEdit(e.from));
    table->setCellWidget(row, ToColumn, dateEdit(e.to.isValid() ? e.to : e.from));
    auto *box = new QComboBox;
    fillDaySetChoice(box, kUnchanged, e.daySet);
    connect(box, &QComboBox::currentIndexChanged, this, &CalendarDialog::showToday);
    table->setCellWidget(row, SetColumn, box);
    table->setItem(row, NoteColumn, new QTableWidgetItem(e.note));
    for (int column : {FromColumn, ToColumn}) {
        connect(qobject_cast<QDateEdit *>(table->cellWidget(row, column)), &QDateEdit::dateChanged, this,
                &CalendarDialog::showToday);
    }
}

void CalendarDialog::fillDaySetChoice(QComboBox *box, const QString &emptyText, const QString &current)
{
    if (!box)
        return;
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(emptyText);
    QTableWidget *sets = ui->tableWidget_daySets;
    for (int row = 0; row < sets->rowCount(); ++row) {
        const QTableWidgetItem *name = sets->item(row, NameColumn);
        const QString text = name ? name->text().trimmed() : QString();
        if (!text.isEmpty() && box->findText(text) < 0)
            box->addItem(text);
    }
    const int index = current.isEmpty() ? 0 : box->findText(current);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

void CalendarDialog::refreshDaySetChoices()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    for (int day = 1; day <= 7; ++day) {
        auto *box = findChild<QComboBox *>(QStringLiteral("comboBox_weekday%1").arg(day));
        fillDaySetChoice(box, kUnchanged, choice(box));
    }
    fillDaySetChoice(ui->comboBox_holidays, kByWeekday, choice(ui->comboBox_holidays));
    for (int row = 0; row < ui->tableWidget_exceptions->rowCount(); ++row) {
        auto *box = qobject_cast<QComboBox *>(ui->tableWidget_exceptions->cellWidget(row, SetColumn));
        fillDaySetChoice(box, kUnchanged, choice(box));
    }
    m_refreshing = false;
    showToday();
}

void CalendarDialog::showToday()
{
    const QDate today = Clock::localNow().date();
    const DayCalendar c = calendar();
    ui->label_today->setText(
        QStringLiteral("今天 ") + DayCalendar::describe(today, c.resolve(today, m_holidays)) +
        QStringLiteral("；明天 ") +
        DayCalendar::describe(today.addDays(1), c.resolve(today.addDays(1), m_holidays)));
}

void CalendarDialog::AddDaySet()
{
    addDaySetRow({});
    QTableWidget *table = ui->tableWidget_daySets;
    table->setCurrentCell(table->rowCount() - 1, NameColumn);
    table->editItem(table->item(table->rowCount() - 1, NameColumn));
}

void CalendarDialog::RemoveDaySet()
{
    const int row = ui->tableWidget_daySets->currentRow();
    if (row < 0)
        return;
    ui->tableWidget_daySets->removeRow(row);
    refreshDaySetChoices();
}

void CalendarDialog::AddException()
{
    const QDate today = Clock::localNow().date();
    addExceptionRow({today, today, QString(), QString()});
    ui->tableWidget_exceptions->setCurrentCell(ui->tableWidget_exceptions->rowCount() - 1, NoteColumn);
    showToday();
}

void CalendarDialog::RemoveException()
{
    const int row = ui->tableWidget_exceptions->currentRow();
    if (row < 0)
        return;
    ui->tableWidget_exceptions->removeRow(row);
    showToday();
}

QString CalendarDialog::validationError() const
{
    const DayCalendar c = calendar();
    QSet<QString> names;
    for (const DayCalendar::DaySet &set : c.daySets) {
        if (set.name.isEmpty())
            return QStringLiteral("请输入日程方案的名称！");
        if (names.contains(set.name))
            return QStringLiteral("日程方案‘") + set.name + QStringLiteral("’重名！");
        names.insert(set.name);
    }
    for (const DayCalendar::Exception &e : c.exceptions) {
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
    if (!CalendarFile::save(calendar())) {
        MessageBoxes::critical(QStringLiteral("错误"),
                               QStringLiteral("保存日程方案失败，可能是磁盘空间已满或没有文件操作权限！"));
        return false;
    }
    return true;
}

void CalendarDialog::accept()
{
    if (saveCalendar())
        QDialog::accept();
}

void CalendarDialog::ApplyToday()
{
    if (!MessageBoxes::ask(QStringLiteral("询问"),
                           QStringLiteral("确定按今天的日程方案用预案覆盖当前的列表吗？")))
        return;
    if (!saveCalendar())
        return;
    emit applyToday();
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

void CalendarDialog::markMissingPlan(QComboBox *box)
{
    const bool missing =
        box->currentIndex() > 0 && box->itemData(box->currentIndex(), Qt::ForegroundRole).isValid();
    box->setStyleSheet(missing ? QStringLiteral("QComboBox{color:#C00000}") : QString());
    box->setToolTip(missing ? QStringLiteral("预案不存在，这一天将不更换此列表") : QString());
}
