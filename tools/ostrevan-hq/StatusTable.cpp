#include "StatusTable.h"

#include <QList>
#include <QStringList>

namespace StatusTable {

namespace {

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool isInvisibleControl(char32_t c)
{
    // C0, DEL and C1; the line and paragraph separators; the marks and
    // overrides that turn the direction of the text after them.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

QString pad(const QString &text, int columns)
{
    return text + QString(std::max(0, columns - width(text)), u' ');
}

} // namespace

QString printable(const QString &text)
{
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (!isInvisibleControl(c)) {
            out += QString::fromUcs4(&c, 1);
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\t') {
            out += QStringLiteral("\\t");
        } else if (c < 0x80) {
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

int width(const QString &text)
{
    int columns = 0;
    for (char32_t c : text.toUcs4())
        columns += isWide(c) ? 2 : 1;
    return columns;
}

QString format(const QMap<QString, ChainMessages::Status> &statuses, const QDateTime &now)
{
    QList<QStringList> rows;
    rows.append({QStringLiteral("STORE"), QStringLiteral("ONLINE"), QStringLiteral("PLAYING"),
                 QStringLiteral("TIMETABLE"), QStringLiteral("LAST ERROR"), QStringLiteral("LAST SEEN")});
    for (auto it = statuses.begin(); it != statuses.end(); ++it) {
        const ChainMessages::Status &s = it.value();
        // A shop that is online is seen now; one that went away was last
        // seen when it said goodbye, or is unknown when the broker's last
        // will speaks for it.
        const QDateTime seen = s.online ? now : s.time;
        rows.append(
            {it.key(), s.online ? QStringLiteral("yes") : QStringLiteral("no"),
             s.online && !s.playing.isEmpty() ? s.playing.join(u',') : QStringLiteral("-"),
             s.online ? (s.timetableOn ? QStringLiteral("on") : QStringLiteral("off")) : QStringLiteral("-"),
             s.lastError.isEmpty() ? QStringLiteral("-") : s.lastError,
             seen.isValid() ? seen.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                            : QStringLiteral("-")});
    }
    // Every text but the headings came from a shop.
    for (QStringList &row : rows) {
        for (QString &cell : row)
            cell = printable(cell);
    }
    QList<int> widths(rows.first().size(), 0);
    for (const QStringList &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], width(row[i]));
    }
    QString out;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? pad(row[i], widths[i] + 2) : row[i];
        out += line + u'\n';
    }
    return out;
}

} // namespace StatusTable
