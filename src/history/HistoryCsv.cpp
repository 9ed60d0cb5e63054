#include "history/HistoryCsv.h"

#include <QStringList>

namespace {

const char kBom[] = "\xEF\xBB\xBF";
const char *const kTimeFormat = "yyyy-MM-dd HH:mm:ss";
constexpr int kFields = 7;

bool startsAFormula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// A spreadsheet program runs a cell that starts with a formula sign, so such a
// text gets a leading "'", as spreadsheet exports do. A text that already
// starts with quotes before such a sign gets one more, so that reading takes
// exactly one off and gives the text back. Control characters other than
// line breaks and tabs are dropped: a NUL or an escape sequence has no place
// in an announcement's record.
QString cell(const QString &text)
{
    QString out;
    out.reserve(text.size() + 1);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
        if (control && u != u'\n' && u != u'\r' && u != u'\t')
            continue;
        out += c;
    }
    qsizetype first = 0;
    while (first < out.size() && out.at(first) == u'\'')
        ++first;
    if (first < out.size() && startsAFormula(out.at(first)))
        out.prepend(u'\'');
    return out;
}

// The text a cell was made from.
QString fromCell(const QString &field)
{
    qsizetype first = 0;
    while (first < field.size() && field.at(first) == u'\'')
        ++first;
    if (first > 0 && first < field.size() && startsAFormula(field.at(first)))
        return field.mid(1);
    return field;
}

QString quoted(const QString &text)
{
    const QString field = cell(text);
    const bool needsQuotes =
        field.contains(u',') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r');
    if (!needsQuotes)
        return field;
    QString out = field;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

// Splits the text into records of fields. A quoted field may hold commas,
// doubled quotes and line breaks; a record ends at a line break outside quotes.
QList<QStringList> records(const QString &text)
{
    QList<QStringList> out;
    QStringList fields;
    QString field;
    bool inQuotes = false;
    bool fieldWasQuoted = false;
    const auto endField = [&] {
        fields << field;
        field.clear();
        fieldWasQuoted = false;
    };
    const auto endRecord = [&] {
        endField();
        if (!(fields.size() == 1 && fields.first().isEmpty()))
            out << fields;
        fields.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"' && field.isEmpty() && !fieldWasQuoted) {
            inQuotes = true;
            fieldWasQuoted = true;
        } else if (c == u',') {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            endRecord();
        } else {
            field += c;
        }
    }
    // A file cut off inside a quoted field ends in a damaged row, which the
    // caller passes over like any other.
    if (!field.isEmpty() || !fields.isEmpty() || inQuotes)
        endRecord();
    return out;
}

bool toRecord(const QStringList &fields, PlayRecord *record)
{
    if (fields.size() != kFields)
        return false;
    record->start = QDateTime::fromString(fields.at(0), QString::fromLatin1(kTimeFormat));
    if (!record->start.isValid())
        return false;
    bool ok = false;
    const double seconds = fields.at(1).toDouble(&ok);
    if (!ok || seconds < 0)
        return false;
    record->durationMs = qRound64(seconds * 1000.0);
    record->tab = fromCell(fields.at(2));
    record->text = fromCell(fields.at(3));
    record->voice = PlayRecord::voiceCode(fromCell(fields.at(4)));
    if (!PlayRecord::resultFromName(fields.at(5), &record->result))
        return false;
    record->reason = fromCell(fields.at(6));
    return true;
}

} // namespace

namespace HistoryCsv {

QByteArray fileStart()
{
    return QByteArray(kBom) + QStringLiteral("开始时间,时长(秒),标签页,文本,发音人,结果,原因\r\n").toUtf8();
}

QByteArray row(const PlayRecord &record)
{
    const QStringList fields{
        record.start.toString(QString::fromLatin1(kTimeFormat)),
        QString::number(double(record.durationMs) / 1000.0, 'f', 1),
        quoted(record.tab),
        quoted(record.text),
        // People read the file: the voice's name, not its code.
        quoted(PlayRecord::voiceName(record.voice)),
        PlayRecord::resultName(record.result),
        quoted(record.reason),
    };
    return (fields.join(u',') + QStringLiteral("\r\n")).toUtf8();
}

Parsed parse(const QByteArray &bytes)
{
    QByteArray body = bytes;
    if (body.startsWith(kBom))
        body.remove(0, 3);
    Parsed parsed;
    const QList<QStringList> all = records(QString::fromUtf8(body));
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (i == 0 && !all.at(0).isEmpty() && all.at(0).first() == QStringLiteral("开始时间"))
            continue;
        PlayRecord record;
        if (toRecord(all.at(i), &record))
            parsed.records << record;
        else
            ++parsed.damagedRows;
    }
    return parsed;
}

} // namespace HistoryCsv
