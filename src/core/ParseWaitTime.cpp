#include "core/ParseWaitTime.h"

#include <limits>

namespace {
int numberBetween(QString text, const QString &unit)
{
    text.replace(QStringLiteral("延时"), QStringLiteral(" "));
    text.replace(unit, QStringLiteral(" "));
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

// A hand-edited row may hold any number; keep the length in int range
// instead of letting the multiplication overflow into a nonsense length.
int scaled(int n, int factor)
{
    const qint64 ms = qint64(n) * factor;
    if (ms > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (ms < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(ms);
}
} // namespace

bool ParseWaitTime(const QString &text, int *ms)
{
    int length = 0;
    bool pause = false;
    if (text.startsWith(QStringLiteral("延时"))) {
        if (text.endsWith(QStringLiteral("秒"))) {
            length = scaled(numberBetween(text, QStringLiteral("秒")), 1000);
            pause = true;
        } else if (text.endsWith(QStringLiteral("分"))) {
            length = scaled(numberBetween(text, QStringLiteral("分")), 60000);
            pause = true;
        }
    }
    if (ms)
        *ms = length;
    return pause;
}
