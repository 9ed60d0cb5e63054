#include "settings/PronunciationModel.h"

int PronunciationModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PronunciationModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PronunciationModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const PronunciationList::Entry &row = m_rows.at(index.row());
    return index.column() == WordColumn ? row.word : row.reading;
}

bool PronunciationModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        role != Qt::EditRole)
        return false;
    PronunciationList::Entry &row = m_rows[index.row()];
    QString &cell = index.column() == WordColumn ? row.word : row.reading;
    if (cell == value.toString())
        return true;
    cell = value.toString();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant PronunciationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case WordColumn:
        return QStringLiteral("词语");
    case ReadingColumn:
        return QStringLiteral("读音");
    default:
        return {};
    }
}

Qt::ItemFlags PronunciationModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

void PronunciationModel::setEntries(const QList<PronunciationList::Entry> &entries)
{
    beginResetModel();
    m_rows = entries;
    endResetModel();
}

int PronunciationModel::appendRow()
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(PronunciationList::Entry{});
    endInsertRows();
    return row;
}

bool PronunciationModel::removeEntry(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    return true;
}
