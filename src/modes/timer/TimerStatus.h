#pragma once

#include "core/Mode.h"

#include <QList>
#include <QString>

class TaskTable;

// The line under the timetable: what is playing now, what comes next and
// when (下一项 14:52 开门迎客), and the tasks missed today.
class TimerStatus
{
public:
    struct State
    {
        PlayState playState = PlayState::Stopped;
        int runningRow = -1; // the task that holds the air, -1: none
        int nextRow = -1;    // the task that comes next, -1: none today
    };

    static QString describe(const TaskTable &table, const State &state, const QList<int> &missedRows);
};
