#pragma once

#include <QString>
#include <QTime>

// One timetable task on its way from the editor or the file into the
// timetable; the timetable keeps it as the cells of a row (TaskCells).
struct TimerTask
{
    // Starts at a clock time (true) or some seconds after the previous task (false).
    bool isStartTime = false;
    QTime startTime;
    int timeAfterLastTask = 0;

    // Ends at a clock time (true) or after a number of plays (false).
    bool isEndTime = false;
    QTime endTime;
    int execTimes = 0;

    // Reads out price mode's whole list instead of a text.
    bool isPriceReport = false;
    QString title;
    QString content;
};
