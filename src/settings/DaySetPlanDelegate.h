#pragma once

#include <QStyledItemDelegate>

class QComboBox;

// The plan cells of the day-set table: a box (opened as a persistent editor)
// offering 不变 and the saved plans of the column's mode. A plan that is no
// longer saved stays chosen and is shown in red, so nothing changes unnoticed;
// the day start refuses it and says so.
class DaySetPlanDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    // The box covers the cell: the cell draws no text of its own beneath it.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    // The box takes its keys as any box does (Escape closes the dialog, Tab
    // moves on); a delegate would take them as an editor's.
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    // Red with a tool tip when the chosen plan is not saved.
    static void markMissingPlan(QComboBox *box);
    static void markUnsaved(QComboBox *box, int item);
};
