#include "history/HistoryTableModel.h"

#include <QBrush>
#include <QColor>

int HistoryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int HistoryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString HistoryTableModel::cellText(const PlayRecord &r, int column) const
{
    switch (column) {
    case StartColumn:
        return r.start.time().toString(QStringLiteral("HH:mm:ss"));
    case DurationColumn:
        return QString::number(double(r.durationMs) / 1000.0, 'f', 1);
    case TabColumn:
        return r.tab;
    case TextColumn:
        return r.text;
    case VoiceColumn:
        return PlayRecord::voiceName(r.voice);
    case ResultColumn:
        return PlayRecord::resultName(r.result);
    case ReasonColumn:
        return r.reason;
    default:
        return {};
    }
}

QVariant HistoryTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PlayRecord &r = m_records.at(m_shown.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return cellText(r, index.column());
    case Qt::ToolTipRole:
        // The long ones are cut short on screen.
        if (index.column() == TextColumn || index.column() == ReasonColumn)
            return cellText(r, index.column());
        return {};
    case Qt::ForegroundRole:
        if (r.result == PlayRecord::Result::Failed)
            return QBrush(Qt::red);
        if (r.result == PlayRecord::Result::StandIn)
            return QBrush(QColor(0xC0, 0x60, 0x00));
        return {};
    default:
        return {};
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case StartColumn:
        return QStringLiteral("开始时间");
    case DurationColumn:
        return QStringLiteral("时长（秒）");
    case TabColumn:
        return QStringLiteral("标签页");
    case TextColumn:
        return QStringLiteral("文本");
    case VoiceColumn:
        return QStringLiteral("发音人");
    case ResultColumn:
        return QStringLiteral("结果");
    case ReasonColumn:
        return QStringLiteral("原因");
    default:
        return {};
    }
}

Qt::ItemFlags HistoryTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void HistoryTableModel::setRecords(const QList<PlayRecord> &records, bool failuresOnly)
{
    beginResetModel();
    m_records = records;
    m_failuresOnly = failuresOnly;
    m_shown.clear();
    for (int i = 0; i < m_records.size(); ++i) {
        if (!m_failuresOnly || m_records.at(i).result == PlayRecord::Result::Failed)
            m_shown.append(i);
    }
    endResetModel();
}
