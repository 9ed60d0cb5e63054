#pragma once

#include <QStyledItemDelegate>

// Price and unit cells have their own editors (a validated line edit, a combo
// box of units) opened by the tab on double-click; this delegate keeps the
// table's ordinary in-place editor from opening on top of them.
class PriceCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};
