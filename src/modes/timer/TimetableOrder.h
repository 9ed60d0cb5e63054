#pragma once

#include "modes/timer/TaskCells.h"

#include <QList>

// The order the timetable is shown in by default: by start time, the order
// in which the day is heard. A task that starts "after the last task" stays
// under the row it follows, with the rest of that row's chain; rows due at
// the same time keep the table order, as does a start that is no time
// (shown first: it never waits). The table order itself, which the file
// keeps and which decides what follows what, is not changed.
class TimetableOrder
{
public:
    // The rows of `rows` (indexes into it) in the order to show them.
    static QList<int> byStartTime(const QList<TaskCells> &rows);
    // The task follows the row above it.
    static bool isChained(const TaskCells &cells) { return !cells.isClockStart(); }
};
