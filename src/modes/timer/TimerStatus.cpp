#include "modes/timer/TimerStatus.h"

#include "modes/timer/TaskTable.h"

namespace {
QString title(const TaskCells &cells)
{
    return cells.contentText;
}
} // namespace

QString TimerStatus::describe(const TaskTable &table, const State &state, const QList<int> &missedRows)
{
    QStringList parts;
    const int rows = table.rowCount();
    if (state.playState != PlayState::Playing) {
        parts << QStringLiteral("定时播放未开启");
    } else {
        const bool running = state.runningRow >= 0 && state.runningRow < rows;
        if (running)
            parts << QStringLiteral("正在播放：") + title(table.taskCells(state.runningRow));
        const int next = state.nextRow < rows ? state.nextRow : -1;
        if (next >= 0) {
            const TaskCells cells = table.taskCells(next);
            QString when;
            if (!cells.isClockStart())
                when = cells.startText + QLatin1Char(' ');
            else if (cells.startClock().isValid())
                when = cells.startClock().toString(QStringLiteral("HH:mm")) + QLatin1Char(' ');
            parts << QStringLiteral("下一项 ") + when + title(cells);
        } else if (!running) {
            parts << QStringLiteral("今日任务已全部完成");
        }
    }
    QStringList missed;
    for (int row : missedRows) {
        if (row >= 0 && row < rows)
            missed << title(table.taskCells(row));
    }
    if (!missed.isEmpty())
        parts << QStringLiteral("已错过：") + missed.join(QStringLiteral("、"));
    return parts.join(QStringLiteral("    "));
}
