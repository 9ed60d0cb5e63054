#include "modes/price/PriceCellDelegate.h"

QWidget *PriceCellDelegate::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return nullptr;
}
