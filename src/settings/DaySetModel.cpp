#include "settings/DaySetModel.h"

int DaySetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sets.size());
}

int DaySetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DaySetModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const DayCalendar::DaySet &set = m_sets.at(index.row());
    return index.column() == NameColumn ? set.name : set.plans[size_t(index.column() - 1)];
}

bool DaySetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        role != Qt::EditRole)
        return false;
    DayCalendar::DaySet &set = m_sets[index.row()];
    QString &cell = index.column() == NameColumn ? set.name : set.plans[size_t(index.column() - 1)];
    const QString text = value.toString();
    if (cell == text)
        return true;
    cell = text;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant DaySetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == NameColumn)
        return QStringLiteral("方案名");
    return Modes::planTypeName(Modes::kAll[size_t(section - 1)]);
}

Qt::ItemFlags DaySetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

void DaySetModel::setDaySets(const QList<DayCalendar::DaySet> &sets)
{
    beginResetModel();
    m_sets = sets;
    endResetModel();
}

void DaySetModel::appendDaySet(const DayCalendar::DaySet &set)
{
    const int row = int(m_sets.size());
    beginInsertRows({}, row, row);
    m_sets.append(set);
    endInsertRows();
}

bool DaySetModel::removeDaySet(int row)
{
    if (row < 0 || row >= m_sets.size())
        return false;
    beginRemoveRows({}, row, row);
    m_sets.removeAt(row);
    endRemoveRows();
    return true;
}

QList<DayCalendar::DaySet> DaySetModel::daySets() const
{
    QList<DayCalendar::DaySet> out = m_sets;
    for (DayCalendar::DaySet &set : out)
        set.name = set.name.trimmed();
    return out;
}

QStringList DaySetModel::names() const
{
    QStringList out;
    for (const DayCalendar::DaySet &set : m_sets) {
        const QString name = set.name.trimmed();
        if (!name.isEmpty() && !out.contains(name))
            out << name;
    }
    return out;
}
