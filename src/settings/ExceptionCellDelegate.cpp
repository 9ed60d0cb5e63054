#include "settings/ExceptionCellDelegate.h"

#include "settings/DaySetModel.h"
#include "settings/ExceptionDateModel.h"

#include <QComboBox>
#include <QDateEdit>

namespace {
const QString kUnchanged = QStringLiteral("不变");

QString choice(const QComboBox *box)
{
    // The first entry stands for 不变; every other is a name.
    return box->currentIndex() > 0 ? box->currentText() : QString();
}
} // namespace

ExceptionCellDelegate::ExceptionCellDelegate(const DaySetModel *daySets, QObject *parent)
    : QStyledItemDelegate(parent), m_daySets(daySets)
{
}

QWidget *ExceptionCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    auto *self = const_cast<ExceptionCellDelegate *>(this); // commitData is the delegate's signal
    switch (index.column()) {
    case ExceptionDateModel::FromColumn:
    case ExceptionDateModel::ToColumn: {
        auto *edit = new QDateEdit(index.data(Qt::EditRole).toDate(), parent);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        connect(edit, &QDateEdit::dateChanged, self, [self, edit] { emit self->commitData(edit); });
        return edit;
    }
    case ExceptionDateModel::SetColumn: {
        auto *box = new QComboBox(parent);
        fill(box, index.data(Qt::EditRole).toString());
        connect(box, &QComboBox::currentIndexChanged, self, [self, box] { emit self->commitData(box); });
        return box;
    }
    default:
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
}

void ExceptionCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *edit = qobject_cast<QDateEdit *>(editor)) {
        const QSignalBlocker quiet(edit);
        edit->setDate(index.data(Qt::EditRole).toDate());
    } else if (auto *box = qobject_cast<QComboBox *>(editor)) {
        const QString wanted = index.data(Qt::EditRole).toString();
        if (choice(box) != wanted)
            fill(box, wanted);
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void ExceptionCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                         const QModelIndex &index) const
{
    if (auto *edit = qobject_cast<QDateEdit *>(editor))
        model->setData(index, edit->date());
    else if (auto *box = qobject_cast<QComboBox *>(editor))
        model->setData(index, choice(box));
    else
        QStyledItemDelegate::setModelData(editor, model, index);
}

void ExceptionCellDelegate::refillDaySets(QWidget *editor) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor))
        fill(box, choice(box));
}

void ExceptionCellDelegate::fill(QComboBox *box, const QString &current) const
{
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(kUnchanged);
    box->addItems(m_daySets->names());
    const int index = current.isEmpty() ? 0 : box->findText(current);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

void ExceptionCellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() != ExceptionDateModel::NoteColumn)
        option->text.clear();
}

bool ExceptionCellDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (qobject_cast<QDateEdit *>(object) || qobject_cast<QComboBox *>(object))
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}
