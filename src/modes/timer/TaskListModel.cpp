#include "modes/timer/TaskListModel.h"

#include <QColor>
#include <QTimer>

#include <algorithm>

namespace {
QString missedText()
{
    return QStringLiteral("已错过");
}
} // namespace

TaskListModel::TaskListModel(QObject *parent) : QAbstractTableModel(parent), m_saveTimer(new QTimer(this))
{
    m_saveTimer->setObjectName(QStringLiteral("saveTimer"));
    m_saveTimer->setSingleShot(true);
}

int TaskListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rowCount();
}

int TaskListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &row = m_rows.at(index.row());
    const int column = index.column();
    if (column == EnabledColumn)
        return role == Qt::CheckStateRole ? QVariant(row.enabled ? Qt::Checked : Qt::Unchecked) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return column == StartColumn     ? row.cells.startText
               : column == ContentColumn ? row.cells.contentText
                                         : row.cells.endText;
    case Qt::UserRole:
        return column == StartColumn     ? QVariant(row.cells.startData)
               : column == ContentColumn ? QVariant(row.cells.contentData)
                                         : QVariant(row.cells.endData);
    case Qt::ToolTipRole:
        return row.missed ? QVariant(missedText()) : QVariant();
    case Qt::ForegroundRole:
        return row.missed ? QVariant(QColor(Qt::gray)) : QVariant();
    case kMissedRole:
        return column == StartColumn && row.missed ? QVariant(true) : QVariant();
    default:
        return {};
    }
}

bool TaskListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    if (index.column() == EnabledColumn && role == Qt::CheckStateRole) {
        setTaskEnabled(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    return false;
}

Qt::ItemFlags TaskListModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return index.column() == EnabledColumn ? flags | Qt::ItemIsUserCheckable : flags;
}

QVariant TaskListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    static const char *const titles[kColumns] = {" ", "开始条件", "播放内容", "结束条件"};
    return section >= 0 && section < kColumns ? QVariant(QString::fromUtf8(titles[section])) : QVariant();
}

bool TaskListModel::isTaskEnabled(int row) const
{
    return isValidRow(row) && m_rows.at(row).enabled;
}

void TaskListModel::setTaskEnabled(int row, bool enabled)
{
    if (!isValidRow(row) || m_rows.at(row).enabled == enabled)
        return;
    m_rows[row].enabled = enabled;
    emit dataChanged(index(row, EnabledColumn), index(row, EnabledColumn), {Qt::CheckStateRole});
    emit taskEnabledChanged(row, enabled);
}

void TaskListModel::switchTaskOff(int row)
{
    setTaskEnabled(row, false);
}

TaskCells TaskListModel::taskCells(int row) const
{
    return isValidRow(row) ? m_rows.at(row).cells : TaskCells();
}

void TaskListModel::setEndData(int row, int data)
{
    if (!isValidRow(row))
        return;
    m_rows[row].cells.endData = data;
    emit dataChanged(index(row, EndColumn), index(row, EndColumn), {Qt::UserRole});
}

void TaskListModel::showRunningTask(int row)
{
    emit runningTaskShown(row);
}

void TaskListModel::rearmTask(int row)
{
    if (!isValidRow(row))
        return;
    Row &r = m_rows[row];
    const bool wasEnabled = r.enabled;
    r.enabled = true;
    r.cells.endData = TaskCells::kCountUnit * r.cells.execTimes();
    r.missed = false;
    rowChanged(row);
    if (!wasEnabled)
        emit taskEnabledChanged(row, true);
}

void TaskListModel::showMissedTask(int row)
{
    if (!isValidRow(row))
        return;
    m_rows[row].missed = true;
    rowChanged(row);
}

bool TaskListModel::isMarkedMissed(int row) const
{
    return isValidRow(row) && m_rows.at(row).missed;
}

QList<int> TaskListModel::missedRows() const
{
    QList<int> missed;
    for (int row = 0; row < rowCount(); ++row) {
        if (m_rows.at(row).missed)
            missed << row;
    }
    return missed;
}

void TaskListModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, kColumns - 1));
}

void TaskListModel::setTasks(const QList<TaskCells> &tasks)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(tasks.size());
    for (const TaskCells &cells : tasks)
        m_rows.append(Row{cells, true, false});
    m_deleted.clear();
    endResetModel();
}

QList<TaskCells> TaskListModel::tasks() const
{
    QList<TaskCells> out;
    out.reserve(m_rows.size());
    for (const Row &row : m_rows)
        out << row.cells;
    return out;
}

int TaskListModel::insertTask(int row, const TaskCells &cells, bool enabled)
{
    row = std::clamp(row, 0, rowCount());
    beginInsertRows({}, row, row);
    m_rows.insert(row, Row{cells, enabled, false});
    endInsertRows();
    scheduleSave();
    return row;
}

void TaskListModel::setTaskCells(int row, const TaskCells &cells)
{
    if (!isValidRow(row))
        return;
    m_rows[row].cells = cells;
    rowChanged(row);
    scheduleSave();
}

bool TaskListModel::swapRows(int a, int b)
{
    if (a == b || !isValidRow(a) || !isValidRow(b) || std::abs(a - b) != 1)
        return false;
    const int upper = std::min(a, b);
    beginMoveRows({}, upper + 1, upper + 1, {}, upper);
    m_rows.move(upper + 1, upper);
    endMoveRows();
    scheduleSave();
    return true;
}

void TaskListModel::deleteRows(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<DeletedRows<DeletedTask>::Row> batch;
    for (int row : rows) {
        if (isValidRow(row))
            batch << DeletedRows<DeletedTask>::Row{row, {m_rows.at(row).cells, m_rows.at(row).enabled}};
    }
    if (batch.isEmpty())
        return;
    if (batch.size() == rowCount()) {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    } else {
        for (auto it = batch.crbegin(); it != batch.crend(); ++it) {
            beginRemoveRows({}, it->position, it->position);
            m_rows.removeAt(it->position);
            endRemoveRows();
        }
    }
    m_deleted.push(batch);
    scheduleSave();
}

QList<int> TaskListModel::undoDelete()
{
    QList<int> rows;
    for (const auto &deleted : m_deleted.takeLast())
        rows << insertTask(deleted.position, deleted.value.cells, deleted.value.enabled);
    return rows;
}

void TaskListModel::scheduleSave() const
{
    m_saveTimer->start(kSaveDelayMs);
}
