#include "settings/PlanMng.h"

#include "log/Log.h"
#include "settings/CalendarFile.h"
#include "settings/DayCalendar.h"
#include "settings/PlanStore.h"
#include "widgets/MessageBoxes.h"

#include "ui_PlanMng.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidgetItem>

namespace {
const QString kText = QStringLiteral("文字模式");
const QString kPrice = QStringLiteral("报价模式");
const QString kTimer = QStringLiteral("定时模式");
} // namespace

PlanMng::PlanMng(QWidget *parent) : QDialog(parent), ui(new Ui::PlanMng)
{
    ui->setupUi(this);
    setModal(true);
    connect(ui->pushButton_saveWord, &QPushButton::clicked, this, &PlanMng::SaveWordMode);
    connect(ui->pushButton_savePrice, &QPushButton::clicked, this, &PlanMng::SavePriceMode);
    connect(ui->pushButton_saveTimer, &QPushButton::clicked, this, &PlanMng::SaveTimerMode);
    connect(ui->tableWidget, &QTableWidget::cellDoubleClicked, this, &PlanMng::ProcessTableDoubleClick);
    LoadPlan();
    fitColumns();
}

PlanMng::~PlanMng()
{
    SavePlan();
    delete ui;
}

void PlanMng::LoadPlan()
{
    for (const PlanStore::Entry &plan : PlanStore::load())
        AddPlanRow(plan.name, plan.type);
}

bool PlanMng::SavePlan()
{
    QList<PlanStore::Entry> plans;
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row)
        plans.append({cellText(row, 0), cellText(row, 1)});
    if (PlanStore::save(plans))
        return true;
    MessageBoxes::critical(QStringLiteral("错误"),
                           QStringLiteral("保存预案列表失败，可能是磁盘空间已满或没有文件操作权限！"));
    return false;
}

void PlanMng::AddPlanRow(const QString &name, const QString &type)
{
    QTableWidget *table = ui->tableWidget;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(name));
    table->setItem(row, 1, new QTableWidgetItem(type));
    auto *apply = new QPushButton(QStringLiteral("应用"));
    apply->setAutoDefault(false);
    connect(apply, &QPushButton::clicked, this, &PlanMng::ApplyMode);
    table->setCellWidget(row, 2, apply);
    auto *remove = new QPushButton(QStringLiteral("删除"));
    remove->setAutoDefault(false);
    connect(remove, &QPushButton::clicked, this, &PlanMng::DeleteMode);
    table->setCellWidget(row, 3, remove);
}

void PlanMng::SaveWordMode()
{
    SaveMode(kText);
}

void PlanMng::SavePriceMode()
{
    SaveMode(kPrice);
}

void PlanMng::SaveTimerMode()
{
    SaveMode(kTimer);
}

void PlanMng::SaveMode(const QString &type)
{
    QDir().mkpath(PlanStore::planDir());
    QLineEdit *edit = nameEdit(type);
    if (!edit)
        return;
    const QString name = edit->text();
    if (name.isEmpty()) {
        MessageBoxes::critical(QStringLiteral("错误"), QStringLiteral("请先输入要保存的预案名称"));
        return;
    }
    if (!QFileInfo::exists(PlanStore::modeFile(type))) {
        MessageBoxes::critical(QStringLiteral("错误"), QStringLiteral("请先编辑") + type +
                                                           QStringLiteral("内容并按ctrl+s进行保存！"));
        return;
    }

    // A listed plan whose file has gone is still the plan of that name.
    const bool replacing = PlanStore::isValidName(name) &&
                           (QFileInfo::exists(PlanStore::planFile(name)) || rowOfName(name) >= 0);
    if (replacing && !MessageBoxes::ask(QStringLiteral("询问"), QStringLiteral("预案‘") + name +
                                                                    QStringLiteral("’已存在，确定覆盖吗？")))
        return;

    if (!PlanStore::saveModeAs(type, name)) {
        MessageBoxes::critical(QStringLiteral("错误"),
                               QStringLiteral("保存预案失败，可能是权限不足，请使用管理员权限运行本程序！"));
        return;
    }

    if (replacing) {
        const int row = rowOfName(name);
        if (row >= 0)
            ui->tableWidget->removeRow(row);
    }
    AddPlanRow(name, type);
    // Written before the notice, so the list is safe even if the program is
    // ended while the box is open. A list that could not be written has been
    // reported; the plan file is saved and the dialog tries the list again.
    if (SavePlan())
        MessageBoxes::information(QStringLiteral("提示"), QStringLiteral("保存预案成功！"));
}

void PlanMng::ApplyMode()
{
    const int row = rowOfButton(sender(), 2);
    if (row < 0)
        return;
    const QString name = cellText(row, 0);
    const QString type = cellText(row, 1);
    if (MessageBoxes::ask(QStringLiteral("询问"), QStringLiteral("确定使用预案‘") + name +
                                                      QStringLiteral("’覆盖当前的") + type +
                                                      QStringLiteral("吗？")))
        ApplyPlan(name, type);
}

void PlanMng::ApplyPlan(const QString &name, const QString &type)
{
    const int reload = PlanStore::reloadType(type);
    // Only a hand-edited Plan.xml can hold an unknown type.
    if (reload < 0) {
        WLOG(LogError, "cannot apply plan(%s) of unknown type(%s)", qUtf8Printable(name),
             qUtf8Printable(type));
        MessageBoxes::critical(QStringLiteral("错误"), QStringLiteral("应用预案失败，未知的预案类型！"));
        return;
    }
    // The mode would take its defaults (or nothing) for a file it cannot read
    // and save them as its own file; the main window refuses such a reload,
    // so nothing would be applied. A name with a path in it must not make a
    // mode load some other file.
    if (!PlanStore::isLoadable(name)) {
        WLOG(LogError, "cannot apply plan(%s): file(%s) is missing or unreadable", qUtf8Printable(name),
             qUtf8Printable(PlanStore::planFile(name)));
        MessageBoxes::critical(QStringLiteral("错误"),
                               QStringLiteral("应用预案失败，预案文件不存在或已损坏！"));
        return;
    }
    // Direct connections all the way: the mode has reloaded when this returns.
    emit PlanReLoad(reload, PlanStore::planFile(name));
    MessageBoxes::information(QStringLiteral("提示"), QStringLiteral("应用预案成功！"));
}

void PlanMng::DeleteMode()
{
    const int row = rowOfButton(sender(), 3);
    if (row >= 0) {
        const QString name = cellText(row, 0);
        // A day set that uses the plan would no longer change that list.
        QStringList users;
        DayCalendar calendar;
        const int mode = PlanStore::reloadType(cellText(row, 1));
        if (mode >= 0 && CalendarFile::load(calendar)) {
            for (const DayCalendar::DaySet &set : std::as_const(calendar.daySets)) {
                if (set.plans[size_t(mode)] == name)
                    users << QStringLiteral("‘") + set.name + QStringLiteral("’");
            }
        }
        const QString usedBy = users.isEmpty()
                                   ? QString()
                                   : QStringLiteral("日程方案") + users.join(QStringLiteral("、")) +
                                         QStringLiteral("正在使用此预案，删除后这些日子将不再更换该列表。");
        if (MessageBoxes::ask(QStringLiteral("询问"),
                              usedBy + QStringLiteral("确定删除预案‘") + name + QStringLiteral("’吗？"))) {
            PlanStore::removePlanFile(name);
            ui->tableWidget->removeRow(row);
        }
    }
    SavePlan();
}

void PlanMng::ProcessTableDoubleClick(int row, int col)
{
    if (col != 0 || row < 0 || row >= ui->tableWidget->rowCount())
        return;
    if (QLineEdit *edit = nameEdit(cellText(row, 1)))
        edit->setText(cellText(row, 0));
}

void PlanMng::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    fitColumns();
}

void PlanMng::fitColumns()
{
    QTableWidget *table = ui->tableWidget;
    table->setColumnWidth(3, 40);
    table->setColumnWidth(2, 40);
    table->setColumnWidth(1, 70);
    const int others = table->columnWidth(1) + table->columnWidth(2) + table->columnWidth(3);
    qDebug("total = %d, all = %d", others, table->width());
    table->setColumnWidth(0, table->width() - others - 20);
}

QLineEdit *PlanMng::nameEdit(const QString &type) const
{
    switch (PlanStore::reloadType(type)) {
    case 0:
        return ui->lineEdit_word;
    case 1:
        return ui->lineEdit_price;
    case 2:
        return ui->lineEdit_timer;
    default:
        return nullptr;
    }
}

int PlanMng::rowOfButton(QObject *button, int column) const
{
    if (!button)
        return -1;
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        if (ui->tableWidget->cellWidget(row, column) == button)
            return row;
    }
    return -1;
}

int PlanMng::rowOfName(const QString &name) const
{
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        if (cellText(row, 0) == name)
            return row;
    }
    return -1;
}

QString PlanMng::cellText(int row, int column) const
{
    const QTableWidgetItem *item = ui->tableWidget->item(row, column);
    return item ? item->text() : QString();
}
