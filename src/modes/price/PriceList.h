#pragma once

#include "modes/price/PriceRecord.h"

#include <QList>

// The rows of the price tab in their reading order, as the table shows them:
// what each row holds, whether it is ticked, and the speech item last issued
// for it, so that a finish report finds its row wherever the row has moved.
class PriceList
{
public:
    int size() const { return int(m_rows.size()); }
    bool isValidRow(int row) const { return row >= 0 && row < size(); }
    const PriceRecord &at(int row) const { return m_rows.at(row).record; }
    QList<PriceRecord> records() const;

    void clear() { m_rows.clear(); }
    void reserve(qsizetype rows) { m_rows.reserve(rows); }
    // `row` is clamped to the list, so an insert is never lost.
    int insert(int row, const PriceRecord &record);
    PriceRecord take(int row);
    // Moves a row one place up (-1) or down (+1); false at either end.
    bool moveBy(int row, int step);

    void setName(int row, const QString &name) { m_rows[row].record.name = name; }
    void setPrice(int row, const QString &price) { m_rows[row].record.price = price; }
    void setUnit(int row, const QString &unit) { m_rows[row].record.unit = unit; }
    void setText(int row, const QString &text) { m_rows[row].record.text = text; }
    void setChecked(int row, bool checked) { m_rows[row].record.checked = checked; }

    void setSpeechIndex(int row, int index);
    int speechIndex(int row) const { return m_rows.at(row).speechIndex; }
    // The row whose last issued item has this index; -1 when that row is gone.
    int rowOfSpeech(int index) const;

private:
    struct Row
    {
        PriceRecord record;
        int speechIndex = -1;
    };
    QList<Row> m_rows;
};
