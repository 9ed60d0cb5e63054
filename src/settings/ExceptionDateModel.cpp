#include "settings/ExceptionDateModel.h"

namespace {
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
}

int ExceptionDateModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_exceptions.size());
}

int ExceptionDateModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ExceptionDateModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const DayCalendar::Exception &e = m_exceptions.at(index.row());
    switch (index.column()) {
    case FromColumn:
        return role == Qt::EditRole ? QVariant(e.from) : QVariant(e.from.toString(kDateFormat));
    case ToColumn:
        return role == Qt::EditRole ? QVariant(e.to) : QVariant(e.to.toString(kDateFormat));
    case SetColumn:
        return e.daySet;
    default:
        return e.note;
    }
}

bool ExceptionDateModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        role != Qt::EditRole)
        return false;
    DayCalendar::Exception &e = m_exceptions[index.row()];
    bool changed = false;
    switch (index.column()) {
    case FromColumn:
    case ToColumn: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return false;
        QDate &cell = index.column() == FromColumn ? e.from : e.to;
        changed = cell != date;
        cell = date;
        break;
    }
    case SetColumn:
        changed = e.daySet != value.toString();
        e.daySet = value.toString();
        break;
    default:
        changed = e.note != value.toString();
        e.note = value.toString();
        break;
    }
    if (changed)
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant ExceptionDateModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case FromColumn:
        return QStringLiteral("开始日期");
    case ToColumn:
        return QStringLiteral("结束日期");
    case SetColumn:
        return QStringLiteral("日程方案");
    case NoteColumn:
        return QStringLiteral("说明");
    default:
        return {};
    }
}

Qt::ItemFlags ExceptionDateModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

void ExceptionDateModel::setExceptions(const QList<DayCalendar::Exception> &exceptions)
{
    beginResetModel();
    m_exceptions = exceptions;
    endResetModel();
}

void ExceptionDateModel::appendException(const DayCalendar::Exception &exception)
{
    const int row = int(m_exceptions.size());
    beginInsertRows({}, row, row);
    m_exceptions.append(exception);
    endInsertRows();
}

bool ExceptionDateModel::removeException(int row)
{
    if (row < 0 || row >= m_exceptions.size())
        return false;
    beginRemoveRows({}, row, row);
    m_exceptions.removeAt(row);
    endRemoveRows();
    return true;
}

QList<DayCalendar::Exception> ExceptionDateModel::exceptions() const
{
    QList<DayCalendar::Exception> out = m_exceptions;
    for (DayCalendar::Exception &e : out)
        e.note = e.note.trimmed();
    return out;
}
