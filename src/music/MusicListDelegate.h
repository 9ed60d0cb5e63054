#pragma once

#include <QStyledItemDelegate>

// Shows each track of the music list by its file name, followed by what is
// known of its loudness (kept in the item under kLoudnessRole), without making
// either part of the item's text, which is the path the list saves.
class MusicListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kLoudnessRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
