#pragma once

#include <QTableView>

class PriceCellDelegate;

// The price table: the list's columns with the check box column narrow and
// the speech index column hidden, a text row spanning the name, price and
// unit columns, the price and unit editors of PriceCellDelegate, and column
// widths that follow the table's width (PriceColumnFit).
class PriceTableView : public QTableView
{
    Q_OBJECT

public:
    explicit PriceTableView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    PriceCellDelegate *cellDelegate() const { return m_delegate; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showSpan(int row);
    void showAllSpans();
    void fitColumns();

    PriceCellDelegate *m_delegate;
    int m_lastWidth = 0;
};
