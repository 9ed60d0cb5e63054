#include "modes/price/PriceCellDelegate.h"

#include "modes/price/PriceEditRules.h"
#include "modes/price/PriceListModel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>

namespace {
// Marks the tab's own editors, which the delegate's key and focus handling
// must leave alone: they close only when the tab says so.
const char *const kTabEditor = "ostrevanTabEditor";

bool isTabEditor(const QObject *object)
{
    return object && object->property(kTabEditor).toBool();
}
} // namespace

QWidget *PriceCellDelegate::openEditor(QAbstractItemView *view, const QModelIndex &index)
{
    if (QWidget *open = view->indexWidget(index))
        return open;
    {
        const QScopedValueRollback<bool> opening(m_opening, true);
        view->openPersistentEditor(index);
    }
    return view->indexWidget(index);
}

bool PriceCellDelegate::finishEditor(QAbstractItemView *view, const QModelIndex &index)
{
    QWidget *editor = view->indexWidget(index);
    if (!isTabEditor(editor))
        return false;
    setModelData(editor, view->model(), index);
    view->closePersistentEditor(index);
    return true;
}

QWidget *PriceCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    switch (index.column()) {
    case PriceListModel::NameColumn:
        return QStyledItemDelegate::createEditor(parent, option, index);
    case PriceListModel::PriceColumn: {
        if (!m_opening)
            return nullptr;
        auto *edit = new QLineEdit(parent);
        edit->setProperty(kTabEditor, true);
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(PriceEditRules::pricePattern()), edit));
        // Return is the tab's to act on, through the delegate's signal.
        auto *self = const_cast<PriceCellDelegate *>(this);
        connect(edit, &QLineEdit::returnPressed, self, [self, edit] { emit self->priceEntered(edit); });
        return edit;
    }
    case PriceListModel::UnitColumn: {
        if (!m_opening)
            return nullptr;
        auto *combo = new QComboBox(parent);
        combo->setProperty(kTabEditor, true);
        combo->setEditable(true);
        return combo;
    }
    default:
        return nullptr;
    }
}

void PriceCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::EditRole);
    if (auto *edit = qobject_cast<QLineEdit *>(editor); edit && isTabEditor(edit)) {
        edit->setText(value.toString());
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // Filled once: a later change of the cell under an open editor must
        // not throw away what the operator is typing.
        if (combo->count() > 0)
            return;
        const QString unit = value.isValid() ? value.toString() : QString();
        combo->addItems(PriceEditRules::unitEntries(unit));
        if (value.isValid())
            combo->setCurrentIndex(combo->findText(unit));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void PriceCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                     const QModelIndex &index) const
{
    if (auto *edit = qobject_cast<QLineEdit *>(editor); edit && isTabEditor(edit)) {
        model->setData(index, PriceEditRules::normalisePrice(edit->text()));
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        model->setData(index, combo->currentText().trimmed());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool PriceCellDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (isTabEditor(object))
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}
