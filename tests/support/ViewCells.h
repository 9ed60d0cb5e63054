#pragma once

#include <QList>
#include <QString>

class QAbstractItemView;
class QWidget;

// What a list view shows and lets the operator do, read from and written to
// its model: the tests ask what a screen reader would (cell texts, ticks),
// never which widget draws them.
namespace ViewCells {
int rows(const QAbstractItemView *view);
// The cell's text; empty when the cell holds nothing.
QString text(const QAbstractItemView *view, int row, int column = 0);
// Whether the cell holds a value at all (a cell never typed into does not).
bool has(const QAbstractItemView *view, int row, int column);
bool editable(const QAbstractItemView *view, int row, int column);
bool ticked(const QAbstractItemView *view, int row, int column = 0);
// Ticks or unticks as a click on the row's check box does.
void tick(QAbstractItemView *view, int row, bool on, int column = 0);
// Sets the cell's text as the view's own editor does.
void setText(QAbstractItemView *view, int row, int column, const QString &text);
int currentRow(const QAbstractItemView *view);
// Moves the current cell (-1 clears it) as a click would, selecting the row.
void setCurrent(QAbstractItemView *view, int row, int column = 0);
// The editor open on a cell, or null.
QWidget *editor(const QAbstractItemView *view, int row, int column);
// The rows selected, ascending.
QList<int> selectedRows(const QAbstractItemView *view);
} // namespace ViewCells
