#include "music/MusicListDelegate.h"

#include <QFileInfo>

void MusicListDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The file's name is what the operator recognises; the folder is in the tool tip.
    const QString name = QFileInfo(option->text).fileName();
    if (!name.isEmpty())
        option->text = name;
    const QString loudness = index.data(kLoudnessRole).toString();
    if (!loudness.isEmpty())
        option->text += QStringLiteral("    【") + loudness + QStringLiteral("】");
}
