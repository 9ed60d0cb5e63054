#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// The editors of the price table. The name is edited in its cell like any
// text; the price (a line edit that takes only prices) and the unit (an
// editable combo box of units) are opened by the tab on double-click with
// openEditor() and stay open until the tab closes them, as the operator
// moves to another cell or the row is read or saved. The view's own edit
// triggers open nothing on those two columns.
class PriceCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Opens the price or unit editor of `index` on `view`; the editor, or null.
    QWidget *openEditor(QAbstractItemView *view, const QModelIndex &index);
    // Writes what the open editor of `index` holds into the model (the price
    // normalised, the unit trimmed) and closes it. False when none was open.
    bool finishEditor(QAbstractItemView *view, const QModelIndex &index);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    // Return in a price editor holding a complete price.
    void priceEntered(QWidget *editor);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    bool m_opening = false;
};
