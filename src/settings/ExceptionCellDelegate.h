#pragma once

#include <QStyledItemDelegate>

class DaySetModel;
class QComboBox;

// The cells of the exception table that are always open (as persistent
// editors): a date box for the first and last day, and the day-set box that
// offers 不变 and the names of the day sets. The note is typed as text.
class ExceptionCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ExceptionCellDelegate(const DaySetModel *daySets, QObject *parent);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // Offers the day sets' names as they are now, keeping the choice when it
    // is still one of them and 不变 otherwise.
    void refillDaySets(QWidget *editor) const;

protected:
    // A box covers the cell: the cell draws no text of its own beneath it.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    // The date and day-set boxes take their keys as any box does (Escape
    // closes the dialog, Tab moves on); the note's editor is an editor.
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void fill(QComboBox *box, const QString &current) const;

    const DaySetModel *m_daySets;
};
