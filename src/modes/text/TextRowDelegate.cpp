#include "modes/text/TextRowDelegate.h"

#include "modes/text/TextListModel.h"

TextRowDelegate::TextRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_textIcon(QStringLiteral(":/image/input.jpg")),
      m_waitIcon(QStringLiteral(":/image/wait.png"))
{
}

void TextRowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->icon = iconFor(index);
    option->decorationSize = option->icon.actualSize(option->decorationSize);
}

QIcon TextRowDelegate::iconFor(const QModelIndex &index) const
{
    return index.data(TextListModel::IsPauseRole).toBool() ? m_waitIcon : m_textIcon;
}
