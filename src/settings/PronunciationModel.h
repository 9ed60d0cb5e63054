#pragma once

#include "speech/reading/PronunciationList.h"

#include <QAbstractTableModel>
#include <QList>

// The rows of the 读音表 dialog, word and reading, as the operator types them:
// a row may be half typed or wrong until the dialog checks it on 保存.
class PronunciationModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { WordColumn = 0, ReadingColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Replaces every row at once.
    void setEntries(const QList<PronunciationList::Entry> &entries);
    // Appends an empty row; returns its row.
    int appendRow();
    bool removeEntry(int row);
    // The cell as typed, blanks around it trimmed.
    QString word(int row) const { return m_rows.at(row).word.trimmed(); }
    QString reading(int row) const { return m_rows.at(row).reading.trimmed(); }

private:
    QList<PronunciationList::Entry> m_rows;
};
