#pragma once

#include "modes/timer/TimerTask.h"

#include <QString>

// What the task editor lets through, kept apart from the widgets so that a
// timetable that comes from elsewhere (the head office) is held to the same
// rules as one typed in the shop.
class TaskEditRules
{
public:
    // A delay longer than a day, or more plays than the field shows, is a typing
    // slip, not a timetable.
    static constexpr int kMaxDelaySeconds = 86399;
    static constexpr int kMaxPlays = 9999;

    enum class Problem {
        None,
        NoTitleOrText,       // a text task needs both
        EndNotAfterStart,    // both clock times, the end not later
        PriceTaskWithoutEnd, // a price task runs until a clock time
        DelayOutOfRange,     // 1 to kMaxDelaySeconds (a delay of 0 is stored as no delay)
        PlaysOutOfRange,     // 1 to kMaxPlays (0 plays are stored as no count)
        BadStart,            // a stored start that is neither "hh:mm" nor "<seconds>s"
        BadEnd,              // a stored end that is neither "hh:mm" nor "<plays>s"
    };

    // Why the editor refuses `task`, or None.
    static Problem check(const TimerTask &task);

    // The same for a task as timer.xml stores it; the start and end must be
    // written as the editor writes them ("07:55", "30s").
    static Problem checkRecord(const QString &title, const QString &start, const QString &end,
                               const QString &text);

    // The editor's message box text for `problem` (empty for None).
    static QString message(Problem problem);
    // The same in English, for the log and the head office.
    static QString reason(Problem problem);
};
