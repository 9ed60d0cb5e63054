#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

// Draws a row of the text list with the icon of its kind: a text or a pause.
// The two icons are shared by every row; an icon per row would decode its
// own image as soon as the list is laid out.
class TextRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TextRowDelegate(QObject *parent = nullptr);

    // The icon the row at `index` shows.
    QIcon iconFor(const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    const QIcon m_textIcon;
    const QIcon m_waitIcon;
};
