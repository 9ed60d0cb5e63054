#include "modes/price/PriceTableView.h"

#include "modes/price/PriceCellDelegate.h"
#include "modes/price/PriceColumnFit.h"
#include "modes/price/PriceListModel.h"

#include <QHeaderView>
#include <QResizeEvent>

PriceTableView::PriceTableView(QWidget *parent) : QTableView(parent), m_delegate(new PriceCellDelegate(this))
{
    setItemDelegate(m_delegate);
    // The check box column is narrower than the style's default minimum.
    horizontalHeader()->setMinimumSectionSize(PriceColumnFit::kCheckColumn);
}

void PriceTableView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    m_lastWidth = width();
    hideColumn(PriceListModel::IndexColumn);
    // Rows inserted or removed carry their spans along; a reset and a move do not.
    connect(model, &QAbstractItemModel::modelReset, this, &PriceTableView::showAllSpans);
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        for (int row = first; row <= last; ++row)
            showSpan(row);
    });
    connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int first, int, const QModelIndex &, int destination) {
                showSpan(first);
                showSpan(destination);
                showSpan(destination - 1);
            });
    showAllSpans();
}

void PriceTableView::showSpan(int row)
{
    const auto *prices = qobject_cast<const PriceListModel *>(model());
    if (!prices || !prices->isValidRow(row))
        return;
    const int span = prices->isTextRow(row) ? 3 : 1;
    if (columnSpan(row, PriceListModel::NameColumn) != span)
        setSpan(row, PriceListModel::NameColumn, 1, span);
}

void PriceTableView::showAllSpans()
{
    clearSpans();
    const auto *prices = qobject_cast<const PriceListModel *>(model());
    for (int row = 0; prices && row < prices->size(); ++row) {
        if (prices->isTextRow(row))
            setSpan(row, PriceListModel::NameColumn, 1, 3);
    }
}

void PriceTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void PriceTableView::fitColumns()
{
    setColumnWidth(PriceListModel::CheckColumn, PriceColumnFit::kCheckColumn);
    PriceColumnFit::Input in;
    in.tableWidth = width();
    in.lastTableWidth = m_lastWidth;
    in.name = columnWidth(PriceListModel::NameColumn);
    in.price = columnWidth(PriceListModel::PriceColumn);
    in.unit = columnWidth(PriceListModel::UnitColumn);
    in.verticalHeader = verticalHeader()->isHidden() ? 0 : verticalHeader()->sizeHint().width();
    in.minimumSection = horizontalHeader()->minimumSectionSize();
    const PriceColumnFit::Widths out = PriceColumnFit::fit(in);
    setColumnWidth(PriceListModel::PriceColumn, out.price);
    setColumnWidth(PriceListModel::UnitColumn, out.unit);
    setColumnWidth(PriceListModel::NameColumn, out.name);
    m_lastWidth = in.tableWidth;
}
