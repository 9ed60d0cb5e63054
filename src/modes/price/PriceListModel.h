#pragma once

#include "modes/DeletedRows.h"
#include "modes/price/PriceList.h"

#include <QAbstractTableModel>

class QTimer;

// The price list as an item model: one row per goods, text or pause row, in
// reading order. Column 0 carries the tick (check-state role), columns 1 to 3
// the name (or the text of a text row), the unit price and the unit, and
// column 4 the speech item last issued for the row. Every edit made through
// the model (a cell, a tick, an insert, a move, a deletion and its undo)
// schedules the save one second later; reading the list does not.
class PriceListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { CheckColumn = 0, NameColumn = 1, PriceColumn = 2, UnitColumn = 3, IndexColumn = 4 };
    static constexpr int kColumns = 5;
    static constexpr int kSaveDelayMs = 1000;

    explicit PriceListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    int size() const { return m_rows.size(); }
    bool isValidRow(int row) const { return m_rows.isValidRow(row); }
    const PriceRecord &at(int row) const { return m_rows.at(row); }
    QList<PriceRecord> records() const { return m_rows.records(); }
    bool isTextRow(int row) const { return isValidRow(row) && at(row).isText; }

    // Replaces every row at once (a file, a plan, a pushed list): one reset,
    // however long the list. Forgets the deletions to undo.
    void setRecords(const QList<PriceRecord> &records);
    // Inserts at `row` (clamped) and returns where the row went.
    int insertRecord(int row, const PriceRecord &record);
    void setPrice(int row, const QString &price);
    void setUnit(int row, const QString &unit);
    void setText(int row, const QString &text);
    void setChecked(int row, bool checked);

    // Deletes the rows (any order) as one batch that undoDelete() puts back.
    void deleteRows(QList<int> rows);
    // Puts back the last deleted batch; returns the last row put back, -1 when
    // there was nothing to undo.
    int undoDelete();
    // Moves a row one place up (-1) or down (+1); false at either end.
    bool moveRow(int row, int step);

    void setSpeechIndex(int row, int index);
    int speechIndex(int row) const { return m_rows.speechIndex(row); }
    int rowOfSpeech(int index) const { return m_rows.rowOfSpeech(index); }

    // The save one second after an edit; `ms` other than the delay holds it
    // off (an editor is open).
    QTimer *saveTimer() const { return m_saveTimer; }
    void scheduleSave(int ms = kSaveDelayMs);
    // While an editor is open the save waits for it: a save now would write
    // the cell without what is being typed into it.
    void holdSave() { scheduleSave(kSaveHoldMs); }
    bool saveHeld() const;
    static constexpr int kSaveHoldMs = 1000000;

private:
    void rowChanged(int row);

    PriceList m_rows;
    DeletedRows<PriceRecord> m_deleted;
    QTimer *m_saveTimer;
};
