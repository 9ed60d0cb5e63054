#include "support/ViewCells.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <algorithm>

namespace ViewCells {

namespace {
QModelIndex at(const QAbstractItemView *view, int row, int column)
{
    return view->model()->index(row, column);
}
} // namespace

int rows(const QAbstractItemView *view)
{
    return view->model()->rowCount();
}

QString text(const QAbstractItemView *view, int row, int column)
{
    return at(view, row, column).data().toString();
}

bool has(const QAbstractItemView *view, int row, int column)
{
    return at(view, row, column).data().isValid();
}

bool editable(const QAbstractItemView *view, int row, int column)
{
    return view->model()->flags(at(view, row, column)) & Qt::ItemIsEditable;
}

bool ticked(const QAbstractItemView *view, int row, int column)
{
    return at(view, row, column).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void tick(QAbstractItemView *view, int row, bool on, int column)
{
    view->model()->setData(at(view, row, column), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void setText(QAbstractItemView *view, int row, int column, const QString &text)
{
    view->model()->setData(at(view, row, column), text);
}

int currentRow(const QAbstractItemView *view)
{
    return view->currentIndex().row();
}

void setCurrent(QAbstractItemView *view, int row, int column)
{
    const QModelIndex index = row < 0 ? QModelIndex() : at(view, row, column);
    view->selectionModel()->setCurrentIndex(index,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QWidget *editor(const QAbstractItemView *view, int row, int column)
{
    return view->indexWidget(at(view, row, column));
}

QList<int> selectedRows(const QAbstractItemView *view)
{
    QList<int> out;
    for (const QModelIndex &index : view->selectionModel()->selectedIndexes()) {
        if (!out.contains(index.row()))
            out << index.row();
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace ViewCells
