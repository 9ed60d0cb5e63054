#pragma once

#include "modes/timer/TaskTable.h"

#include <QList>

class QCheckBox;
class QTableWidget;

// The task table as the scheduler and the file writer see it: a check box
// widget in column 0, and in columns 1 to 3 text items whose user data
// carries each cell's value.
class TaskTableWidget : public TaskTable
{
public:
    explicit TaskTableWidget(QTableWidget *table);

    int rowCount() const override;
    bool isTaskEnabled(int row) const override;
    void switchTaskOff(int row) override;
    TaskCells taskCells(int row) const override;
    void setEndData(int row, int data) override;
    void showRunningTask(int row) override;
    void rearmTask(int row) override;
    void showMissedTask(int row) override;
    bool isMarkedMissed(int row) const;
    // Rows `a` and `b` change places with everything they hold: cells, box, marks.
    void swapRows(int a, int b);
    // Shows the rows in this order (row numbers, top first) without changing
    // the table's own order, which is the operator's and the file's.
    void showInOrder(const QList<int> &rows);

    // Writes the cells of `row`, creating what is missing. A new row gets a
    // checked box; an existing box keeps its state.
    void fillRow(int row, const TaskCells &cells);
    // A row lacking one of its three text items is left out of the file.
    bool hasAllItems(int row) const;
    QCheckBox *checkBox(int row) const;

private:
    QTableWidget *m_table;
};
