#pragma once

#include <QStyledItemDelegate>

// A push button in every cell of its column (opened as a persistent editor):
// the plan dialog's 应用 and 删除. A click tells the row the button is on now.
class PlanButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    PlanButtonDelegate(const QString &text, QObject *parent);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    void clicked(int row);

protected:
    // The button takes its keys as any button does (Escape closes the
    // dialog, Tab moves on); a delegate would take them as an editor's.
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QString m_text;
};
