#include "modes/price/PriceListModel.h"

#include <QTimer>

#include <algorithm>

PriceListModel::PriceListModel(QObject *parent) : QAbstractTableModel(parent), m_saveTimer(new QTimer(this))
{
    m_saveTimer->setObjectName(QStringLiteral("m_saveTimer"));
    m_saveTimer->setSingleShot(true);
}

int PriceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int PriceListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant PriceListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const PriceRecord &record = m_rows.at(index.row());
    if (index.column() == CheckColumn)
        return role == Qt::CheckStateRole ? QVariant(record.checked ? Qt::Checked : Qt::Unchecked)
                                          : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // A cell never typed into (null) has no value at all, unlike an emptied one.
    const auto cell = [](const QString &value) { return value.isNull() ? QVariant() : QVariant(value); };
    switch (index.column()) {
    case NameColumn:
        return record.isText ? QVariant(record.text) : cell(record.name);
    case PriceColumn:
        return record.isText ? QVariant() : cell(record.price);
    case UnitColumn:
        return record.isText ? QVariant() : cell(record.unit);
    case IndexColumn: {
        const int speech = m_rows.speechIndex(index.row());
        return speech < 0 ? QVariant() : QVariant(QString::number(speech));
    }
    default:
        return {};
    }
}

bool PriceListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const int row = index.row();
    if (index.column() == CheckColumn) {
        if (role != Qt::CheckStateRole)
            return false;
        setChecked(row, value.toInt() == Qt::Checked);
        return true;
    }
    if (role != Qt::EditRole && role != Qt::DisplayRole)
        return false;
    const QString text = value.toString();
    switch (index.column()) {
    case NameColumn:
        if (at(row).isText)
            m_rows.setText(row, text);
        else
            m_rows.setName(row, text);
        break;
    case PriceColumn:
        if (at(row).isText)
            return false;
        m_rows.setPrice(row, text);
        break;
    case UnitColumn:
        if (at(row).isText)
            return false;
        m_rows.setUnit(row, text);
        break;
    default:
        return false;
    }
    emit dataChanged(index, index);
    // An editor still open elsewhere keeps its hold on the save.
    if (!saveHeld())
        scheduleSave();
    return true;
}

Qt::ItemFlags PriceListModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    switch (index.column()) {
    case CheckColumn:
        return flags | Qt::ItemIsUserCheckable;
    case NameColumn:
    case PriceColumn:
    case UnitColumn:
        // A text row is edited in a dialog, never in its cell.
        return at(index.row()).isText ? flags : flags | Qt::ItemIsEditable;
    default:
        return flags;
    }
}

QVariant PriceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    static const char *const titles[kColumns] = {" ", "物品名称", "单价（元）", "单位", "index"};
    return section >= 0 && section < kColumns ? QVariant(QString::fromUtf8(titles[section])) : QVariant();
}

bool PriceListModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > size())
        return false;
    beginRemoveRows({}, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        m_rows.take(row);
    endRemoveRows();
    scheduleSave();
    return true;
}

void PriceListModel::setRecords(const QList<PriceRecord> &records)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(records.size());
    for (const PriceRecord &record : records)
        m_rows.insert(m_rows.size(), record);
    m_deleted.clear();
    endResetModel();
}

int PriceListModel::insertRecord(int row, const PriceRecord &record)
{
    row = std::clamp(row, 0, size());
    beginInsertRows({}, row, row);
    m_rows.insert(row, record);
    endInsertRows();
    return row;
}

void PriceListModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, kColumns - 1));
}

void PriceListModel::setPrice(int row, const QString &price)
{
    if (!isValidRow(row) || at(row).price == price)
        return;
    m_rows.setPrice(row, price);
    rowChanged(row);
}

void PriceListModel::setUnit(int row, const QString &unit)
{
    if (!isValidRow(row) || at(row).unit == unit)
        return;
    m_rows.setUnit(row, unit);
    rowChanged(row);
}

void PriceListModel::setText(int row, const QString &text)
{
    if (!isValidRow(row))
        return;
    m_rows.setText(row, text);
    rowChanged(row);
}

void PriceListModel::setChecked(int row, bool checked)
{
    if (!isValidRow(row) || at(row).checked == checked)
        return;
    m_rows.setChecked(row, checked);
    emit dataChanged(index(row, CheckColumn), index(row, CheckColumn), {Qt::CheckStateRole});
    scheduleSave();
}

void PriceListModel::deleteRows(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<DeletedRows<PriceRecord>::Row> batch;
    for (int row : rows) {
        if (isValidRow(row))
            batch << DeletedRows<PriceRecord>::Row{row, at(row)};
    }
    if (batch.isEmpty())
        return;
    if (batch.size() == size()) {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    } else {
        for (auto it = batch.crbegin(); it != batch.crend(); ++it) {
            beginRemoveRows({}, it->position, it->position);
            m_rows.take(it->position);
            endRemoveRows();
        }
    }
    m_deleted.push(batch);
    scheduleSave();
}

int PriceListModel::undoDelete()
{
    const auto batch = m_deleted.takeLast();
    int last = -1;
    for (const auto &deleted : batch)
        last = insertRecord(deleted.position, deleted.value);
    if (last >= 0)
        scheduleSave();
    return last;
}

bool PriceListModel::moveRow(int row, int step)
{
    const int to = row + step;
    if (!isValidRow(row) || !isValidRow(to) || step == 0 || std::abs(step) != 1)
        return false;
    // Moving a row down by one is moving the row below it up by one.
    const int upper = step < 0 ? to : row;
    beginMoveRows({}, upper + 1, upper + 1, {}, upper);
    m_rows.moveBy(upper + 1, -1);
    endMoveRows();
    scheduleSave();
    return true;
}

void PriceListModel::setSpeechIndex(int row, int index)
{
    const int before = m_rows.rowOfSpeech(index);
    m_rows.setSpeechIndex(row, index);
    if (before >= 0 && before != row)
        emit dataChanged(this->index(before, IndexColumn), this->index(before, IndexColumn));
    emit dataChanged(this->index(row, IndexColumn), this->index(row, IndexColumn));
}

void PriceListModel::scheduleSave(int ms)
{
    m_saveTimer->start(ms);
}

bool PriceListModel::saveHeld() const
{
    return m_saveTimer->isActive() && m_saveTimer->interval() == kSaveHoldMs;
}
