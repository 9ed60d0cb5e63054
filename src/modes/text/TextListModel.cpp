#include "modes/text/TextListModel.h"

#include "core/Mode.h"
#include "core/ParseWaitTime.h"

#include <QTimer>

#include <algorithm>

TextListModel::TextListModel(int base, QObject *parent)
    : QAbstractListModel(parent), m_ids(base, Modes::kIndexRange), m_saveTimer(new QTimer(this))
{
    m_saveTimer->setObjectName(QStringLiteral("m_saveTimer"));
    m_saveTimer->setSingleShot(true);
}

int TextListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : size();
}

QVariant TextListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return row.text;
    case IdRole:
        return row.id;
    case IsPauseRole:
        return row.pause;
    default:
        return {};
    }
}

bool TextListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    setText(index.row(), value.toString());
    return true;
}

Qt::ItemFlags TextListModel::flags(const QModelIndex &index) const
{
    // Texts are edited in a dialog, never in place.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QStringList TextListModel::texts() const
{
    QStringList out;
    out.reserve(m_rows.size());
    for (const Row &row : m_rows)
        out << row.text;
    return out;
}

int TextListModel::rowOfId(int id) const
{
    if (!m_idUse.contains(id))
        return -1;
    for (int row = 0; row < size(); ++row) {
        if (m_rows.at(row).id == id)
            return row;
    }
    return -1;
}

int TextListModel::takeId()
{
    return m_ids.take([this](int id) { return m_idUse.contains(id); });
}

TextListModel::Row TextListModel::makeRow(const QString &text)
{
    const int id = takeId();
    ++m_idUse[id];
    return Row{text, id, ParseWaitTime(text.trimmed(), nullptr)};
}

void TextListModel::setTexts(const QStringList &texts)
{
    beginResetModel();
    m_rows.clear();
    m_idUse.clear();
    m_rows.reserve(texts.size());
    for (const QString &text : texts)
        m_rows.append(makeRow(text));
    m_deleted.clear();
    endResetModel();
}

int TextListModel::insertText(int row, const QString &text)
{
    row = std::clamp(row, 0, size());
    beginInsertRows({}, row, row);
    m_rows.insert(row, makeRow(text));
    endInsertRows();
    scheduleSave();
    return row;
}

void TextListModel::setText(int row, const QString &text)
{
    if (!isValidRow(row))
        return;
    // The row keeps the kind it was made as, and so its icon.
    m_rows[row].text = text;
    emit dataChanged(index(row), index(row));
    scheduleSave();
}

void TextListModel::deleteRows(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int row) { return !isValidRow(row); }),
               rows.end());
    if (rows.isEmpty())
        return;
    QList<DeletedRows<QString>::Row> batch;
    for (int row : rows)
        batch << DeletedRows<QString>::Row{row, m_rows.at(row).text};
    const auto forget = [this](int row) {
        const int id = m_rows.at(row).id;
        emit rowLeaving(id);
        if (--m_idUse[id] <= 0)
            m_idUse.remove(id);
    };
    if (rows.size() == size()) {
        for (int row = size() - 1; row >= 0; --row)
            forget(row);
        beginResetModel();
        m_rows.clear();
        endResetModel();
    } else {
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            forget(*it);
            beginRemoveRows({}, *it, *it);
            m_rows.removeAt(*it);
            endRemoveRows();
        }
    }
    m_deleted.push(batch);
    scheduleSave();
}

QList<int> TextListModel::undoDelete()
{
    QList<int> rows;
    // A row put back is a new row to the worker: it gets a fresh id.
    for (const auto &deleted : m_deleted.takeLast())
        rows << insertText(deleted.position, deleted.value);
    return rows;
}

bool TextListModel::moveRow(int row, int step)
{
    const int to = row + step;
    if (!isValidRow(row) || !isValidRow(to) || std::abs(step) != 1)
        return false;
    // The row keeps its id, so a report for it still finds it after the move.
    const int upper = std::min(row, to);
    beginMoveRows({}, upper + 1, upper + 1, {}, upper);
    m_rows.move(upper + 1, upper);
    endMoveRows();
    scheduleSave();
    return true;
}

void TextListModel::scheduleSave() const
{
    m_saveTimer->start(kSaveDelayMs);
}
