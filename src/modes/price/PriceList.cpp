#include "modes/price/PriceList.h"

#include <algorithm>

QList<PriceRecord> PriceList::records() const
{
    QList<PriceRecord> out;
    out.reserve(m_rows.size());
    for (const Row &row : m_rows)
        out << row.record;
    return out;
}

int PriceList::insert(int row, const PriceRecord &record)
{
    row = std::clamp(row, 0, size());
    m_rows.insert(row, Row{record, -1});
    return row;
}

PriceRecord PriceList::take(int row)
{
    return m_rows.takeAt(row).record;
}

bool PriceList::moveBy(int row, int step)
{
    const int to = row + step;
    if (!isValidRow(row) || !isValidRow(to) || step == 0)
        return false;
    m_rows.move(row, to);
    return true;
}

void PriceList::setSpeechIndex(int row, int index)
{
    // An index belongs to one row: the row that issued it last.
    for (Row &r : m_rows) {
        if (r.speechIndex == index)
            r.speechIndex = -1;
    }
    m_rows[row].speechIndex = index;
}

int PriceList::rowOfSpeech(int index) const
{
    for (int row = 0; row < size(); ++row) {
        if (m_rows.at(row).speechIndex == index)
            return row;
    }
    return -1;
}
