#pragma once

#include "core/Mode.h"
#include "settings/DayCalendar.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The day sets of the calendar dialog: the name, then for each mode (column
// Mode + 1) the plan it applies, empty for 不变. Names are kept as typed; the
// calendar trims them.
class DaySetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn = 0, ColumnCount = 1 + int(Modes::kAll.size()) };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Replaces every row at once.
    void setDaySets(const QList<DayCalendar::DaySet> &sets);
    void appendDaySet(const DayCalendar::DaySet &set);
    bool removeDaySet(int row);
    // The rows with their names trimmed, as the calendar stores them.
    QList<DayCalendar::DaySet> daySets() const;
    // The names a day can be given: trimmed, not empty, each once, in order.
    QStringList names() const;
    static int planColumn(Mode mode) { return int(mode) + 1; }

private:
    QList<DayCalendar::DaySet> m_sets;
};
