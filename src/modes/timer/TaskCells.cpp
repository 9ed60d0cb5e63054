#include "modes/timer/TaskCells.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
const char *const kTimeFormat = "hh:mm";
}

QString TaskCells::priceReportMarker()
{
    return QStringLiteral("PriceReport");
}

TaskCells TaskCells::fromTask(const TimerTask &task)
{
    TaskCells cells;
    if (task.isStartTime) {
        cells.startText = task.startTime.toString(QLatin1String(kTimeFormat));
        cells.startData = 0;
    } else {
        cells.startText = QCoreApplication::translate("TimerMode", "延时") +
                          QString::number(task.timeAfterLastTask) + QStringLiteral("秒");
        cells.startData = task.timeAfterLastTask;
    }

    if (task.isPriceReport) {
        cells.contentText = QStringLiteral("播报价格");
        cells.contentData = priceReportMarker();
    } else {
        cells.contentText = task.title;
        cells.contentData = task.content;
    }

    if (task.isEndTime) {
        cells.endText = task.endTime.toString(QLatin1String(kTimeFormat));
        cells.endData = 0;
    } else {
        const int count = std::clamp(task.execTimes, -kMaxExecTimes, kMaxExecTimes);
        cells.endText =
            QCoreApplication::translate("TimerMode", "重复") + QString::number(count) + QStringLiteral("次");
        cells.endData = count * kCountUnit;
    }
    return cells;
}

QTime TaskCells::startClock() const
{
    return QTime::fromString(startText, QLatin1String(kTimeFormat));
}

QTime TaskCells::endClock() const
{
    return QTime::fromString(endText, QLatin1String(kTimeFormat));
}

QString TaskCells::titleAttribute() const
{
    return isPriceTask() ? priceReportMarker() : contentText;
}

QString TaskCells::startAttribute() const
{
    return startData != 0 ? QString::number(startData) + QLatin1Char('s') : startText;
}

QString TaskCells::endAttribute() const
{
    return execTimes() != 0 ? QString::number(execTimes()) + QLatin1Char('s') : endText;
}
