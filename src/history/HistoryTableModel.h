#pragma once

#include "history/PlayRecord.h"

#include <QAbstractTableModel>
#include <QList>

// A day's play history as the 播放记录 dialog shows it: one row per record,
// failures in red and stand-ins in orange, the text and the reason whole in
// their tool tips. With failuresOnly the rows are the failures alone; the
// records stay the whole day's.
class HistoryTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        StartColumn = 0,
        DurationColumn,
        TabColumn,
        TextColumn,
        VoiceColumn,
        ResultColumn,
        ReasonColumn,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Replaces every row at once; with failuresOnly only the failures are rows.
    void setRecords(const QList<PlayRecord> &records, bool failuresOnly = false);
    bool failuresOnly() const { return m_failuresOnly; }
    // The whole day's records, shown or not.
    const QList<PlayRecord> &records() const { return m_records; }

private:
    QString cellText(const PlayRecord &record, int column) const;

    QList<PlayRecord> m_records;
    QList<int> m_shown;
    bool m_failuresOnly = false;
};
