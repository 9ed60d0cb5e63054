#include "speech/reading/ChineseNumerals.h"

namespace {

const QChar kDigitNames[] = {u'零', u'一', u'二', u'三', u'四', u'五', u'六', u'七', u'八', u'九'};
const QChar kSmallUnits[] = {QChar(), u'十', u'百', u'千'};

// ASCII and full-width digits only: other scripts' digits are left to the synthesiser.
int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'０' && u <= u'９')
        return u - u'０';
    return -1;
}

bool isDigit(QChar c)
{
    return digitValue(c) >= 0;
}

QString stripLeadingZeros(const QString &digits)
{
    qsizetype i = 0;
    while (i < digits.size() && digits[i] == u'0')
        ++i;
    return digits.mid(i);
}

// 1..9999 without leading zeros. Zeros between digits are read once as 零;
// trailing zeros are silent (1001 一千零一, 1010 一千零一十, 1100 一千一百).
QString readGroup(const QString &d)
{
    QString out;
    bool pendingZero = false;
    for (qsizetype i = 0; i < d.size(); ++i) {
        const int v = d[i].unicode() - u'0';
        const qsizetype place = d.size() - 1 - i;
        if (v == 0) {
            pendingZero = !out.isEmpty();
            continue;
        }
        if (pendingZero)
            out += kDigitNames[0];
        pendingZero = false;
        out += kDigitNames[v];
        if (place > 0)
            out += kSmallUnits[place];
    }
    return out;
}

// Joins a reading of the high part, its unit and the low part of `width`
// digits; a low part that does not fill its highest place is introduced by 零
// (10005 一万零五, 100010000 一亿零一万).
QString joinWithUnit(const QString &high, QChar unit, const QString &low, QString (*readLow)(const QString &))
{
    QString out = high + unit;
    const QString rest = stripLeadingZeros(low);
    if (!rest.isEmpty()) {
        if (low[0] == u'0')
            out += kDigitNames[0];
        out += readLow(rest);
    }
    return out;
}

// Below 10^8, without leading zeros and not zero.
QString readBelowYi(const QString &d)
{
    if (d.size() <= 4)
        return readGroup(d);
    return joinWithUnit(readGroup(d.left(d.size() - 4)), u'万', d.right(4), readGroup);
}

// Any size: the part above 10^8 is itself a number followed by 亿, so 10^12 reads
// 一万亿 and 10^16 一亿亿.
QString readUnsigned(const QString &d)
{
    if (d.size() <= 8)
        return readBelowYi(d);
    return joinWithUnit(readUnsigned(d.left(d.size() - 8)), u'亿', d.right(8), readBelowYi);
}

QString asciiDigits(const QString &text, qsizetype from, qsizetype to)
{
    QString out;
    out.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
        const int v = digitValue(text[i]);
        if (v >= 0)
            out += QChar(u'0' + v);
    }
    return out;
}

bool isMinus(QChar c)
{
    return c == u'-' || c == u'−' || c == u'－';
}

bool isPercent(QChar c)
{
    return c == u'%' || c == u'％';
}

// A minus sign is a sign only where no word or number ends right before it:
// "3-5" and "A-5" are ranges and codes, "温度-5度" and "(-5)" are negative.
bool minusIsSign(const QString &text, qsizetype i)
{
    if (i + 1 >= text.size() || !isDigit(text[i + 1]))
        return false;
    if (i == 0)
        return true;
    const QChar before = text[i - 1];
    if (isDigit(before))
        return false;
    return !(before.isLetter() && before.unicode() < 0x2E80); // Latin letters, not CJK
}

// End of an ASCII thousands-grouped integer starting at `start` ("10,000",
// "1,234,567"), or -1 when the digits there are not grouped that way.
qsizetype groupedEnd(const QString &text, qsizetype start)
{
    qsizetype i = start;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    const qsizetype lead = i - start;
    if (lead < 1 || lead > 3 || text[start] == u'0' || digitValue(text[start]) < 0)
        return -1;
    qsizetype end = -1;
    while (i + 3 < text.size() && text[i] == u',' && isDigit(text[i + 1]) && isDigit(text[i + 2]) &&
           isDigit(text[i + 3]) && (i + 4 >= text.size() || !isDigit(text[i + 4]))) {
        i += 4;
        end = i;
    }
    return end;
}

} // namespace

QString ChineseNumerals::integer(const QString &digitsText)
{
    const QString d = stripLeadingZeros(digitsText);
    if (d.isEmpty())
        return QString(kDigitNames[0]);
    QString out = readUnsigned(d);
    // 10..19 at the head of a number drop the 一: 十二, 十万, 十亿 (but 一百一十).
    if (out.startsWith(QStringLiteral("一十")))
        out.remove(0, 1);
    return out;
}

QString ChineseNumerals::digits(const QString &digitsText)
{
    QString out;
    out.reserve(digitsText.size());
    for (QChar c : digitsText) {
        const int v = digitValue(c);
        if (v >= 0)
            out += kDigitNames[v];
    }
    return out;
}

QString ChineseNumerals::normalise(const QString &text)
{
    QString out;
    out.reserve(text.size() * 2);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        const bool negative = isMinus(c) && minusIsSign(text, i);
        if (!negative && !isDigit(c)) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype start = negative ? i + 1 : i;
        QString integerDigits;
        qsizetype pos;
        const qsizetype grouped = groupedEnd(text, start);
        if (grouped > 0) {
            integerDigits = asciiDigits(text, start, grouped);
            pos = grouped;
        } else {
            pos = start;
            while (pos < n && isDigit(text[pos]))
                ++pos;
            integerDigits = asciiDigits(text, start, pos);
        }
        QString fraction;
        if (pos + 1 < n && (text[pos] == u'.' || text[pos] == u'．') && isDigit(text[pos + 1])) {
            qsizetype f = pos + 1;
            while (f < n && isDigit(text[f]))
                ++f;
            fraction = asciiDigits(text, pos + 1, f);
            pos = f;
        }
        const bool percent = pos < n && isPercent(text[pos]);

        QString spoken;
        if (negative)
            spoken += u'负';
        if (percent)
            spoken += QStringLiteral("百分之");
        const bool year = fraction.isEmpty() && !negative && !percent && integerDigits.size() == 4 &&
                          pos < n && text[pos] == u'年';
        const bool code = integerDigits.size() > 1 && integerDigits[0] == u'0' && grouped < 0;
        if (year || code)
            spoken += digits(integerDigits);
        else
            spoken += integer(integerDigits);
        if (!fraction.isEmpty())
            spoken += u'点' + digits(fraction);
        out += spoken;
        i = percent ? pos + 1 : pos;
    }
    return out;
}
