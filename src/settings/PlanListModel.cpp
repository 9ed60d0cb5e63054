#include "settings/PlanListModel.h"

int PlanListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_plans.size());
}

int PlanListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PlanListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const PlanStore::Entry &plan = m_plans.at(index.row());
    switch (index.column()) {
    case NameColumn:
        return plan.name;
    case TypeColumn:
        return plan.type;
    default:
        return {};
    }
}

QVariant PlanListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return QStringLiteral("预案名");
    case TypeColumn:
        return QStringLiteral("类型");
    case ApplyColumn:
        return QStringLiteral("应用");
    case DeleteColumn:
        return QStringLiteral("删除");
    default:
        return {};
    }
}

Qt::ItemFlags PlanListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void PlanListModel::setPlans(const QList<PlanStore::Entry> &plans)
{
    beginResetModel();
    m_plans = plans;
    endResetModel();
}

void PlanListModel::appendPlan(const PlanStore::Entry &plan)
{
    const int row = int(m_plans.size());
    beginInsertRows({}, row, row);
    m_plans.append(plan);
    endInsertRows();
}

bool PlanListModel::removePlan(int row)
{
    if (!isValidRow(row))
        return false;
    beginRemoveRows({}, row, row);
    m_plans.removeAt(row);
    endRemoveRows();
    return true;
}

int PlanListModel::rowOfName(const QString &name) const
{
    for (int row = 0; row < m_plans.size(); ++row) {
        if (m_plans.at(row).name == name)
            return row;
    }
    return -1;
}
