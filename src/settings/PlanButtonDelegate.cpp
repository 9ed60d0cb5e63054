#include "settings/PlanButtonDelegate.h"

#include <QPersistentModelIndex>
#include <QPushButton>

PlanButtonDelegate::PlanButtonDelegate(const QString &text, QObject *parent)
    : QStyledItemDelegate(parent), m_text(text)
{
}

QWidget *PlanButtonDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem & /*option*/,
                                          const QModelIndex &index) const
{
    auto *button = new QPushButton(m_text, parent);
    button->setAutoDefault(false);
    // Rows above may go while the button lives: ask for its row at the click.
    const QPersistentModelIndex at(index);
    auto *self = const_cast<PlanButtonDelegate *>(this); // the signal is the delegate's, not the view's state
    connect(button, &QPushButton::clicked, self, [self, at] {
        if (at.isValid())
            emit self->clicked(at.row());
    });
    return button;
}

void PlanButtonDelegate::setEditorData(QWidget * /*editor*/, const QModelIndex & /*index*/) const {}

void PlanButtonDelegate::setModelData(QWidget * /*editor*/, QAbstractItemModel * /*model*/,
                                      const QModelIndex & /*index*/) const
{
}

bool PlanButtonDelegate::eventFilter(QObject * /*object*/, QEvent * /*event*/)
{
    return false;
}
