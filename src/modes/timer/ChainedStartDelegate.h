#pragma once

#include <QStyledItemDelegate>

// Draws the start cell of a task that follows the row above it with an
// arrow in front (↳ 延时5秒), so that in the timetable sorted by time the
// operator sees which row it hangs on. The cell's text stays as it is.
class ChainedStartDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // What the cell at `index` shows.
    static QString shownText(const QModelIndex &index);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
