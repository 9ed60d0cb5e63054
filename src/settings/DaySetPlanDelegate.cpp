#include "settings/DaySetPlanDelegate.h"

#include "core/Mode.h"
#include "settings/PlanStore.h"

#include <QBrush>
#include <QComboBox>

namespace {
const QString kUnchanged = QStringLiteral("不变");

Mode columnMode(const QModelIndex &index)
{
    return Modes::kAll[size_t(index.column() - 1)];
}
} // namespace

QWidget *DaySetPlanDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem & /*option*/,
                                          const QModelIndex &index) const
{
    auto *box = new QComboBox(parent);
    box->addItem(kUnchanged);
    const QString type = Modes::planTypeName(columnMode(index));
    const QList<PlanStore::Entry> plans = PlanStore::load();
    for (const PlanStore::Entry &plan : plans) {
        if (plan.type == type)
            box->addItem(plan.name);
    }
    for (int i = 1; i < box->count(); ++i) {
        const bool saved = plans.contains(PlanStore::Entry{box->itemText(i), type}) &&
                           PlanStore::isLoadable(box->itemText(i));
        if (!saved)
            markUnsaved(box, i);
    }
    setEditorData(box, index);
    auto *self = const_cast<DaySetPlanDelegate *>(this); // commitData is the delegate's signal
    connect(box, &QComboBox::currentIndexChanged, self, [self, box] {
        markMissingPlan(box);
        emit self->commitData(box);
    });
    return box;
}

void DaySetPlanDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box)
        return;
    const QString wanted = index.data(Qt::EditRole).toString();
    const QSignalBlocker quiet(box);
    if (wanted.isEmpty()) {
        box->setCurrentIndex(0);
    } else {
        // A plan deleted since is added as a choice of its own, in red.
        if (box->findText(wanted) < 0) {
            box->addItem(wanted);
            markUnsaved(box, box->count() - 1);
        }
        box->setCurrentIndex(box->findText(wanted));
    }
    markMissingPlan(box);
}

void DaySetPlanDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box)
        return;
    // The first entry stands for 不变; every other is a plan's name.
    model->setData(index, box->currentIndex() > 0 ? box->currentText() : QString());
}

void DaySetPlanDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->text.clear();
}

void DaySetPlanDelegate::markUnsaved(QComboBox *box, int item)
{
    box->setItemData(item, QBrush(Qt::red), Qt::ForegroundRole);
    box->setItemData(item, QStringLiteral("预案不存在"), Qt::ToolTipRole);
}

void DaySetPlanDelegate::markMissingPlan(QComboBox *box)
{
    const bool missing =
        box->currentIndex() > 0 && box->itemData(box->currentIndex(), Qt::ForegroundRole).isValid();
    box->setStyleSheet(missing ? QStringLiteral("QComboBox{color:#C00000}") : QString());
    box->setToolTip(missing ? QStringLiteral("预案不存在，这一天将不更换此列表") : QString());
}

bool DaySetPlanDelegate::eventFilter(QObject * /*object*/, QEvent * /*event*/)
{
    return false;
}
