#include "modes/timer/TimetableOrder.h"

#include <algorithm>

QList<int> TimetableOrder::byStartTime(const QList<TaskCells> &rows)
{
    struct Group
    {
        int startMs; // -1: no time
        QList<int> rows;
    };
    QList<Group> groups;
    for (int row = 0; row < rows.size(); ++row) {
        if (isChained(rows[row]) && !groups.isEmpty()) {
            groups.last().rows.append(row);
            continue;
        }
        const QTime start = isChained(rows[row]) ? QTime() : rows[row].startClock();
        groups.append(Group{start.isValid() ? start.msecsSinceStartOfDay() : -1, {row}});
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group &a, const Group &b) { return a.startMs < b.startMs; });
    QList<int> order;
    order.reserve(rows.size());
    for (const Group &group : std::as_const(groups))
        order += group.rows;
    return order;
}
