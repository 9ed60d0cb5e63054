#pragma once

#include "settings/PlanStore.h"

#include <QAbstractTableModel>
#include <QList>

// The saved plans as the plan dialog lists them, in Plan.xml's order: the
// name, the type, then the two columns whose cells hold the dialog's 应用 and
// 删除 buttons and no value of their own.
class PlanListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn = 0, TypeColumn, ApplyColumn, DeleteColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Replaces every row at once.
    void setPlans(const QList<PlanStore::Entry> &plans);
    void appendPlan(const PlanStore::Entry &plan);
    bool removePlan(int row);
    const QList<PlanStore::Entry> &plans() const { return m_plans; }
    bool isValidRow(int row) const { return row >= 0 && row < m_plans.size(); }
    const PlanStore::Entry &plan(int row) const { return m_plans.at(row); }
    // The first row of that name; -1 when there is none.
    int rowOfName(const QString &name) const;

private:
    QList<PlanStore::Entry> m_plans;
};
