#pragma once

#include "settings/DayCalendar.h"

#include <QAbstractTableModel>
#include <QList>

// The dated exceptions of the calendar dialog: first and last day, the day
// set (empty for 不变) and a note kept as typed; the calendar trims it.
class ExceptionDateModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { FromColumn = 0, ToColumn, SetColumn, NoteColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // Dates are QDate values for an editor, "yyyy-MM-dd" to be read.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Replaces every row at once.
    void setExceptions(const QList<DayCalendar::Exception> &exceptions);
    void appendException(const DayCalendar::Exception &exception);
    bool removeException(int row);
    // The rows with their notes trimmed, as the calendar stores them.
    QList<DayCalendar::Exception> exceptions() const;

private:
    QList<DayCalendar::Exception> m_exceptions;
};
