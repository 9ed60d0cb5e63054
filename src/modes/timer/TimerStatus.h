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
        int currentIndex = 0;
        bool taskRunning = false;
    };

    static QString describe(const TaskTable &table, const State &state, const QList<int> &missedRows);
};
