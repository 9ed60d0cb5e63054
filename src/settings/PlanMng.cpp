#include "settings/PlanMng.h"

#include "log/Log.h"
#include "settings/CalendarFile.h"
#include "settings/DayCalendar.h"
#include "settings/PlanButtonDelegate.h"
#include "settings/PlanListModel.h"
#include "settings/PlanStore.h"
#include "widgets/MessageBoxes.h"

#include "ui_PlanMng.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>

namespace {
const QString kText = QStringLiteral("文字模式");
const QString kPrice = QStringLiteral("报价模式");
const QString kTimer = QStringLiteral("定时模式");
} // namespace

PlanMng::PlanMng(QWidget *parent) : QDialog(parent), ui(new Ui::PlanMng), m_plans(new PlanListModel(this))
{
    ui->setupUi(this);
    setModal(true);
    QTableView *table = ui->tableWidget;
    table->setModel(m_plans);
    auto *apply = new PlanButtonDelegate(QStringLiteral("应用"), table);
    auto *remove = new PlanButtonDelegate(QStringLiteral("删除"), table);
    table->setItemDelegateForColumn(PlanListModel::ApplyColumn, apply);
    table->setItemDelegateForColumn(PlanListModel::DeleteColumn, remove);
    connect(apply, &PlanButtonDelegate::clicked, this, &PlanMng::ApplyMode);
    connect(remove, &PlanButtonDelegate::clicked, this, &PlanMng::DeleteMode);
    // Every row has its two buttons, however it came.
    connect(m_plans, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { openButtons(first, last); });
    connect(m_plans, &QAbstractItemModel::modelReset, this,
            [this] { openButtons(0, m_plans->rowCount() - 1); });
    connect(ui->pushButton_saveWord, &QPushButton::clicked, this, &PlanMng::SaveWordMode);
    connect(ui->pushButton_savePrice, &QPushButton::clicked, this, &PlanMng::SavePriceMode);
    connect(ui->pushButton_saveTimer, &QPushButton::clicked, this, &PlanMng::SaveTimerMode);
    connect(table, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { ProcessTableDoubleClick(index.row(), index.column()); });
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
    m_plans->setPlans(PlanStore::load());
}

void PlanMng::openButtons(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        ui->tableWidget->openPersistentEditor(m_plans->index(row, PlanListModel::ApplyColumn));
        ui->tableWidget->openPersistentEditor(m_plans->index(row, PlanListModel::DeleteColumn));
    }
}

bool PlanMng::SavePlan()
{
    if (PlanStore::save(m_plans->plans()))
        return true;
    MessageBoxes::critical(QStringLiteral("错误"),
                           QStringLiteral("保存预案列表失败，可能是磁盘空间已满或没有文件操作权限！"));
    return false;
}

void PlanMng::AddPlanRow(const QString &name, const QString &type)
{
    m_plans->appendPlan({name, type});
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
                           (QFileInfo::exists(PlanStore::planFile(name)) || m_plans->rowOfName(name) >= 0);
    if (replacing && !MessageBoxes::ask(QStringLiteral("询问"), QStringLiteral("预案‘") + name +
                                                                    QStringLiteral("’已存在，确定覆盖吗？")))
        return;

    if (!PlanStore::saveModeAs(type, name)) {
        MessageBoxes::critical(QStringLiteral("错误"),
                               QStringLiteral("保存预案失败，可能是权限不足，请使用管理员权限运行本程序！"));
        return;
    }

    if (replacing)
        m_plans->removePlan(m_plans->rowOfName(name));
    AddPlanRow(name, type);
    // Written before the notice, so the list is safe even if the program is
    // ended while the box is open. A list that could not be written has been
    // reported; the plan file is saved and the dialog tries the list again.
    if (SavePlan())
        MessageBoxes::information(QStringLiteral("提示"), QStringLiteral("保存预案成功！"));
}

void PlanMng::ApplyMode(int row)
{
    if (!m_plans->isValidRow(row))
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

void PlanMng::DeleteMode(int row)
{
    if (m_plans->isValidRow(row)) {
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
            m_plans->removePlan(row);
        }
    }
    SavePlan();
}

void PlanMng::ProcessTableDoubleClick(int row, int col)
{
    if (col != 0 || !m_plans->isValidRow(row))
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
    QTableView *table = ui->tableWidget;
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

QString PlanMng::cellText(int row, int column) const
{
    return m_plans->index(row, column).data().toString();
}
