#pragma once

#include "modes/timer/TimerTask.h"

#include <QString>
#include <QTime>

// The three text cells of a task row as the table holds them: the text each
// shows and the value it carries in its user data. Every reader (scheduler,
// editor, file writer) decides a cell's kind by the data, never by the text:
//
//   start:   data 0 = clock start, its time is the text "hh:mm";
//            any other value = delay in seconds, text "延时N秒"
//   content: data "PriceReport" = price task, text "播报价格";
//            otherwise the data is the text to speak and the text its title
//   end:     data = count × 10000 + finished plays; a count of 0 is an end
//            time, read back from the text "hh:mm"; otherwise text "重复N次"
struct TaskCells
{
    QString startText;
    int startData = 0;
    QString contentText;
    QString contentData;
    QString endText;
    int endData = 0;

    // Content data (and file title) of a price task.
    static QString priceReportMarker();
    // Play counts are kept within this bound so that count × 10000 plus the
    // finished plays always fits the cell's integer.
    static constexpr int kMaxExecTimes = 214747;
    static constexpr int kCountUnit = 10000;

    // Fills the cells the way a new or edited row is filled: finished plays 0.
    static TaskCells fromTask(const TimerTask &task);

    bool isClockStart() const { return startData == 0; }
    // The start cell's time; invalid when the text is no "hh:mm".
    QTime startClock() const;
    bool isPriceTask() const { return contentData == priceReportMarker(); }
    int execTimes() const { return endData / kCountUnit; }
    int finishedPlays() const { return endData - kCountUnit * execTimes(); }
    bool isEndTimeCell() const { return execTimes() == 0; }
    // The end cell's time; invalid when the text is no "hh:mm".
    QTime endClock() const;

    // Attribute values of the task's record in timer.xml.
    QString titleAttribute() const;
    QString startAttribute() const;
    QString endAttribute() const;

    bool operator==(const TaskCells &other) const = default;
};
