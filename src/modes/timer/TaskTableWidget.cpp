#include "modes/timer/TaskTableWidget.h"

#include <QBrush>
#include <QCheckBox>
#include <QHeaderView>
#include <QTableWidget>

namespace {
enum Column { EnabledColumn = 0, StartColumn = 1, ContentColumn = 2, EndColumn = 3 };
// Kept in the start cell; its tooltip tells the operator.
constexpr int kMissedRole = Qt::UserRole + 1;

QString missedText()
{
    return QStringLiteral("已错过");
}
} // namespace

TaskTableWidget::TaskTableWidget(QTableWidget *table) : m_table(table) {}

int TaskTableWidget::rowCount() const
{
    return m_table->rowCount();
}

QCheckBox *TaskTableWidget::checkBox(int row) const
{
    return qobject_cast<QCheckBox *>(m_table->cellWidget(row, EnabledColumn));
}

bool TaskTableWidget::isTaskEnabled(int row) const
{
    const QCheckBox *box = checkBox(row);
    return box && box->isChecked();
}

void TaskTableWidget::switchTaskOff(int row)
{
    if (QCheckBox *box = checkBox(row))
        box->setChecked(false);
}

TaskCells TaskTableWidget::taskCells(int row) const
{
    TaskCells cells;
    if (const QTableWidgetItem *start = m_table->item(row, StartColumn)) {
        cells.startText = start->text();
        cells.startData = start->data(Qt::UserRole).toInt();
    }
    if (const QTableWidgetItem *content = m_table->item(row, ContentColumn)) {
        cells.contentText = content->text();
        cells.contentData = content->data(Qt::UserRole).toString();
    }
    if (const QTableWidgetItem *end = m_table->item(row, EndColumn)) {
        cells.endText = end->text();
        cells.endData = end->data(Qt::UserRole).toInt();
    }
    return cells;
}

void TaskTableWidget::setEndData(int row, int data)
{
    if (QTableWidgetItem *end = m_table->item(row, EndColumn))
        end->setData(Qt::UserRole, data);
}

void TaskTableWidget::showRunningTask(int row)
{
    m_table->setCurrentCell(row, StartColumn);
}

bool TaskTableWidget::hasAllItems(int row) const
{
    return m_table->item(row, StartColumn) && m_table->item(row, ContentColumn) &&
           m_table->item(row, EndColumn);
}

void TaskTableWidget::fillRow(int row, const TaskCells &cells)
{
    if (!checkBox(row)) {
        auto *box = new QCheckBox;
        box->setChecked(true);
        m_table->setCellWidget(row, EnabledColumn, box);
    }
    const auto item = [this, row](int column) {
        QTableWidgetItem *cell = m_table->item(row, column);
        if (!cell) {
            cell = new QTableWidgetItem;
            m_table->setItem(row, column, cell);
        }
        return cell;
    };
    QTableWidgetItem *start = item(StartColumn);
    start->setText(cells.startText);
    start->setData(Qt::UserRole, cells.startData);
    QTableWidgetItem *content = item(ContentColumn);
    content->setText(cells.contentText);
    content->setData(Qt::UserRole, cells.contentData);
    QTableWidgetItem *end = item(EndColumn);
    end->setText(cells.endText);
    end->setData(Qt::UserRole, cells.endData);
}

void TaskTableWidget::rearmTask(int row)
{
    if (QCheckBox *box = checkBox(row))
        box->setChecked(true);
    const TaskCells cells = taskCells(row);
    setEndData(row, TaskCells::kCountUnit * cells.execTimes());
    for (int column : {StartColumn, ContentColumn, EndColumn}) {
        if (QTableWidgetItem *item = m_table->item(row, column)) {
            item->setData(Qt::ForegroundRole, QVariant());
            item->setToolTip(QString());
        }
    }
    if (QTableWidgetItem *start = m_table->item(row, StartColumn))
        start->setData(kMissedRole, QVariant());
}

void TaskTableWidget::showMissedTask(int row)
{
    for (int column : {StartColumn, ContentColumn, EndColumn}) {
        if (QTableWidgetItem *item = m_table->item(row, column)) {
            item->setForeground(QBrush(Qt::gray));
            item->setToolTip(missedText());
        }
    }
    if (QTableWidgetItem *start = m_table->item(row, StartColumn))
        start->setData(kMissedRole, true);
}

bool TaskTableWidget::isMarkedMissed(int row) const
{
    const QTableWidgetItem *start = m_table->item(row, StartColumn);
    return start && start->data(kMissedRole).toBool();
}

void TaskTableWidget::swapRows(int a, int b)
{
    if (a == b || a < 0 || b < 0 || a >= rowCount() || b >= rowCount())
        return;
    for (int column : {StartColumn, ContentColumn, EndColumn}) {
        QTableWidgetItem *first = m_table->takeItem(a, column);
        QTableWidgetItem *second = m_table->takeItem(b, column);
        m_table->setItem(a, column, second);
        m_table->setItem(b, column, first);
    }
    QCheckBox *first = checkBox(a);
    QCheckBox *second = checkBox(b);
    if (first && second) {
        const bool on = first->isChecked();
        first->setChecked(second->isChecked());
        second->setChecked(on);
    }
}

void TaskTableWidget::showInOrder(const QList<int> &rows)
{
    // The vertical header maps the table's rows to the places they are shown
    // in; the rows themselves stay where they are.
    QHeaderView *header = m_table->verticalHeader();
    for (int place = 0; place < rows.size() && place < header->count(); ++place) {
        const int from = header->visualIndex(rows[place]);
        if (from >= 0 && from != place)
            header->moveSection(from, place);
    }
}
