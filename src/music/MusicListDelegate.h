#pragma once

#include "music/MusicListModel.h"

#include <QStyledItemDelegate>

// Shows each track of the music list by its file name, followed by what is
// known of its loudness (the model's LoudnessRole), without making either part
// of the row's text, which is the path the list saves.
class MusicListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kLoudnessRole = MusicListModel::LoudnessRole;

    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
