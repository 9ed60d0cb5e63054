#pragma once

#include "modes/timer/TaskCells.h"

// The scheduler's view of the timetable (TaskListModel in the program, a plain
// table in tests). The scheduler keeps its per-task state in it: the tick
// (enabled or switched off) and the finished plays added to the end cell.
// Rows carry no identity: the scheduler knows a task by its cells.
class TaskTable
{
public:
    virtual ~TaskTable() = default;

    virtual int rowCount() const = 0;
    // The row's check box; a row without one counts as switched off.
    virtual bool isTaskEnabled(int row) const = 0;
    virtual void switchTaskOff(int row) = 0;
    virtual TaskCells taskCells(int row) const = 0;
    virtual void setEndData(int row, int data) = 0;
    // Shows the operator which task has just started.
    virtual void showRunningTask(int row) = 0;
    // A new day: checks the row's box again, sets its finished plays back to 0
    // and takes away a missed mark.
    virtual void rearmTask(int row) = 0;
    // Marks the row as missed today (已错过); the box is switched off apart.
    virtual void showMissedTask(int row) = 0;
};
