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
    return parts(table, state, missedRows).join(QLatin1String(kSeparator));
}

QStringList TimerStatus::parts(const TaskTable &table, const State &state, const QList<int> &missedRows)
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
    return parts;
}

namespace {
// `text` cut short with "…" to fit `maxWidth`.
QString elided(const QString &text, int maxWidth, const std::function<int(const QString &)> &widthOf)
{
    if (widthOf(text) <= maxWidth)
        return text;
    const QString ellipsis = QStringLiteral("…");
    QString cut = text;
    while (!cut.isEmpty() && widthOf(cut + ellipsis) > maxWidth)
        cut.chop(1);
    return cut + ellipsis;
}
} // namespace

QString TimerStatus::fit(const QStringList &parts, int maxWidth,
                         const std::function<int(const QString &)> &widthOf)
{
    const QString separator = QLatin1String(kSeparator);
    QStringList lines;
    QString line;
    // Puts a piece on the current line when it fits there, else on a new one.
    const auto place = [&](const QString &piece, const QString &joiner) {
        if (line.isEmpty()) {
            line = elided(piece, maxWidth, widthOf);
        } else if (widthOf(line + joiner + piece) <= maxWidth) {
            line += joiner + piece;
        } else {
            lines << line;
            line = elided(piece, maxWidth, widthOf);
        }
    };
    for (const QString &part : parts) {
        if (widthOf(part) <= maxWidth || !part.contains(u'、')) {
            place(part, separator);
            continue;
        }
        // A list of tasks breaks after a "、", each name kept whole.
        const QStringList names = part.split(u'、');
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString piece = names[i] + (i + 1 < names.size() ? QStringLiteral("、") : QString());
            place(piece, i == 0 ? separator : QString());
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(u'\n');
}
