#pragma once

#include "core/Mode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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
    // The same as its parts (正在播放…, 下一项…, 已错过…), each whole.
    static QStringList parts(const TaskTable &table, const State &state, const QList<int> &missedRows);

    // Lays the parts out in lines of at most `maxWidth` (as `widthOf` measures
    // a text), breaking only between parts and between the tasks of a list
    // (after "、"), never inside a task's name; a name wider than a line is
    // cut short with "…".
    static QString fit(const QStringList &parts, int maxWidth,
                       const std::function<int(const QString &)> &widthOf);

    static constexpr const char *kSeparator = "    ";
};
