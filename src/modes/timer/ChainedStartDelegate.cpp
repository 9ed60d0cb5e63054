#include "modes/timer/ChainedStartDelegate.h"

QString ChainedStartDelegate::shownText(const QModelIndex &index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // The cell's user data is the delay in seconds, 0 for a clock time.
    return index.data(Qt::UserRole).toInt() != 0 ? QStringLiteral("↳ ") + text : text;
}

void ChainedStartDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = shownText(index);
}
