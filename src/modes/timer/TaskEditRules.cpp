#include "modes/timer/TaskEditRules.h"

#include "modes/timer/TimerFile.h"

#include <QRegularExpression>

namespace {

using Problem = TaskEditRules::Problem;

// A stored start or end: "hh:mm" as the editor writes a clock time, or a
// number followed by "s" within its range.
Problem readable(const QString &value, int maxNumber, Problem outOfRange, Problem bad)
{
    static const QRegularExpression clock(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    static const QRegularExpression number(QStringLiteral("^[0-9]+s$"));
    if (clock.match(value).hasMatch())
        return Problem::None;
    if (!number.match(value).hasMatch())
        return bad;
    // Checked here, before the file reader would cut a long number to an int.
    bool ok = false;
    const qlonglong n = value.chopped(1).toLongLong(&ok);
    return ok && n <= maxNumber ? Problem::None : outOfRange;
}

} // namespace

TaskEditRules::Problem TaskEditRules::check(const TimerTask &task)
{
    if (!task.isPriceReport && (task.title.isEmpty() || task.content.isEmpty()))
        return Problem::NoTitleOrText;
    if (task.isStartTime && task.isEndTime && task.startTime >= task.endTime)
        return Problem::EndNotAfterStart;
    if (task.isPriceReport && !task.isEndTime)
        return Problem::PriceTaskWithoutEnd;
    if (!task.isStartTime && (task.timeAfterLastTask < 1 || task.timeAfterLastTask > kMaxDelaySeconds))
        return Problem::DelayOutOfRange;
    if (!task.isEndTime && (task.execTimes < 1 || task.execTimes > kMaxPlays))
        return Problem::PlaysOutOfRange;
    return Problem::None;
}

TaskEditRules::Problem TaskEditRules::checkRecord(const QString &title, const QString &start,
                                                  const QString &end, const QString &text)
{
    if (const Problem p = readable(start, kMaxDelaySeconds, Problem::DelayOutOfRange, Problem::BadStart);
        p != Problem::None)
        return p;
    if (const Problem p = readable(end, kMaxPlays, Problem::PlaysOutOfRange, Problem::BadEnd);
        p != Problem::None)
        return p;
    return check(TimerFile::taskFromRecord(title, start, end, text));
}

QString TaskEditRules::message(Problem problem)
{
    switch (problem) {
    case Problem::None:
        return {};
    case Problem::NoTitleOrText:
        return QStringLiteral("请输入标题和播放内容！");
    case Problem::EndNotAfterStart:
        return QStringLiteral("结束时间必须晚于开始时间！");
    case Problem::PriceTaskWithoutEnd:
        return QStringLiteral("播报价格时必须设置结束时间！");
    case Problem::DelayOutOfRange:
        return QStringLiteral("延时必须在1到%1秒之间！").arg(kMaxDelaySeconds);
    case Problem::PlaysOutOfRange:
        return QStringLiteral("重复次数必须在1到%1次之间！").arg(kMaxPlays);
    case Problem::BadStart:
        return QStringLiteral("开始时间无效！");
    case Problem::BadEnd:
        return QStringLiteral("结束时间无效！");
    }
    return {};
}

QString TaskEditRules::reason(Problem problem)
{
    switch (problem) {
    case Problem::None:
        return {};
    case Problem::NoTitleOrText:
        return QStringLiteral("has no title or no text");
    case Problem::EndNotAfterStart:
        return QStringLiteral("ends before it starts");
    case Problem::PriceTaskWithoutEnd:
        return QStringLiteral("reads the prices without an end time");
    case Problem::DelayOutOfRange:
        return QStringLiteral("waits outside 1 to %1 seconds").arg(kMaxDelaySeconds);
    case Problem::PlaysOutOfRange:
        return QStringLiteral("plays outside 1 to %1 times").arg(kMaxPlays);
    case Problem::BadStart:
        return QStringLiteral("has no valid start (hh:mm or seconds followed by s)");
    case Problem::BadEnd:
        return QStringLiteral("has no valid end (hh:mm or plays followed by s)");
    }
    return {};
}
