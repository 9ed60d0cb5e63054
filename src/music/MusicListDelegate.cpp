#include "music/MusicListDelegate.h"

void MusicListDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString loudness = index.data(kLoudnessRole).toString();
    if (!loudness.isEmpty())
        option->text += QStringLiteral("    【") + loudness + QStringLiteral("】");
}
