#pragma once

#include <QStyledItemDelegate>

// Shows, after each track's path in the music list, what is known of its
// loudness (kept in the item under kLoudnessRole), without making it part of
// the item's text, which is the path the list saves.
class MusicListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kLoudnessRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
