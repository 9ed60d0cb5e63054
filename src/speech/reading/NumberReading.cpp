/*
 * Splits a text into pieces in text order: runs of plain text, and numbers already turned into
 * spoken tokens (hanzi with fixed pinyin) chosen by context. Reader walks the text once, and at
 * each position number() tries the written forms in a fixed order (time, separated date, grouped
 * phone number, month/day or fraction, range, percent, discount, money, decimal, code, year,
 * ordinal, plain count), so the first form that matches decides. Each form fills m_out through
 * add(), flush() turns m_out into a number piece, and any character that starts no number is
 * appended to the current text piece. Units written in letters right after a number join that
 * number's piece.
 */
#include "speech/reading/NumberReading.h"

#include "speech/reading/ChineseNumerals.h"

#include <QRegularExpression>

namespace {

// Only ASCII 0 to 9 count, so full-width digits are left in the plain text.
bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Accepts the ASCII hyphen and the Unicode minus sign.
bool isMinus(QChar c)
{
    return c == u'-' || c == u'−';
}

// The hyphen is also a minus sign; number() refuses it as a minus after a digit or letter, so
// "3-5" can be read as a range.
bool isRangeSign(QChar c)
{
    return c == u'-' || c == u'~' || c == u'〜' || c == u'—' || c == u'–';
}

// Fixed readings of the characters that numbers are spoken with.
QString numeralPinyin(QChar c)
{
    // Citation tones only; tone changes are left to later steps, which the keepTone flag of each
    // token allows or forbids. Any other character gives an empty string.
    switch (c.unicode()) {
    case u'零':
        return QStringLiteral("ling2");
    case u'一':
        return QStringLiteral("yi1");
    case u'二':
        return QStringLiteral("er4");
    case u'两':
        return QStringLiteral("liang3");
    case u'三':
        return QStringLiteral("san1");
    case u'四':
        return QStringLiteral("si4");
    case u'五':
        return QStringLiteral("wu3");
    case u'六':
        return QStringLiteral("liu4");
    case u'七':
        return QStringLiteral("qi1");
    case u'八':
        return QStringLiteral("ba1");
    case u'九':
        return QStringLiteral("jiu3");
    case u'十':
        return QStringLiteral("shi2");
    case u'百':
        return QStringLiteral("bai3");
    case u'千':
        return QStringLiteral("qian1");
    case u'万':
        return QStringLiteral("wan4");
    case u'亿':
        return QStringLiteral("yi4");
    default:
        return {};
    }
}

// Measure words and units after which 2 is 两 and a lone 1 changes its tone.
bool isMeasureWord(QChar c)
{
    // Matched one character at a time, so only the first character of a word such as 小时 or 星期 is
    // tested.
    static const QString kMeasures =
        QStringLiteral("个斤两件瓶袋盒包只条张把位次天箱桶罐支双套份本台辆块元角毛分种岁周倍"
                       "层碗杯盘听提串颗粒枚片根头朵棵间场遍趟家名顿秒年桌点克升米斗筐扎盆挂"
                       // Spans of time: 2小时, 2钟头, 2星期, 2礼拜; and 2样, 2口, 2句.
                       "小钟星礼样口句");
    return kMeasures.contains(c);
}

// Each character of `hanzi` takes the syllable at the same position in `pinyin`.
struct Unit
{
    const char *letters;
    const char16_t *hanzi;
    const char *pinyin; // blank-separated
};

// Longest first, so "mm" wins over "m".
const Unit kUnits[] = {
    {"kg", u"公斤", "gong1 jin1"},
    {"KG", u"公斤", "gong1 jin1"},
    {"Kg", u"公斤", "gong1 jin1"},
    {"mg", u"毫克", "hao2 ke4"},
    {"ml", u"毫升", "hao2 sheng1"},
    {"mL", u"毫升", "hao2 sheng1"},
    {"ML", u"毫升", "hao2 sheng1"},
    {"cm", u"厘米", "li2 mi3"},
    {"mm", u"毫米", "hao2 mi3"},
    {"km", u"公里", "gong1 li3"},
    {"°C", u"度", "du4"},
    {"℃", u"度", "du4"},
    {"°", u"度", "du4"},
    {"g", u"克", "ke4"},
    {"L", u"升", "sheng1"},
    {"l", u"升", "sheng1"},
    {"m", u"米", "mi3"},
};

// Used for one pass only; the pieces and the tokens of the current number live in its members.
class Reader
{
public:
    // Keeps a reference to the text, which must outlive the Reader.
    explicit Reader(const QString &text) : m_text(text), m_n(text.size()) {}

    // Example: "买2斤" gives the text piece "买", the number piece 两 (liang3), then the text piece
    // "斤", because 斤 is a measure word but not a letter unit.
    QList<NumberReading::Piece> run()
    {
        qsizetype i = 0;
        while (i < m_n) {
            const qsizetype end = number(i);
            if (end > i) {
                i = end;
                continue;
            }
            // A new text piece opens at the start or right after a number piece, and records where
            // it begins.
            if (m_pieces.isEmpty() || m_pieces.back().isNumber()) {
                m_pieces.append(NumberReading::Piece{});
                m_pieces.back().start = i;
            }
            m_pieces.back().text += m_text[i];
            ++i;
        }
        return m_pieces;
    }

private:
    // Out of range gives a null QChar, so looking before 0 or past the end fails every test
    // without separate bounds checks.
    QChar at(qsizetype i) const { return i >= 0 && i < m_n ? m_text[i] : QChar(); }

    // Returns `i` itself when no digit stands there.
    qsizetype digitsEnd(qsizetype i) const
    {
        while (i < m_n && isDigit(m_text[i]))
            ++i;
        return i;
    }

    void add(QChar hanzi, const QString &pinyin, bool keepTone)
    {
        // One token per character; `numeric` marks tokens made here, and `keepTone` asks that the
        // tone stay as given.
        ReadingToken t;
        t.text = hanzi;
        t.pinyin = pinyin;
        t.numeric = true;
        t.keepTone = keepTone;
        m_out.append(t);
    }
    void addWord(const QString &hanzi, const char *pinyin)
    {
        // Syllables are paired with characters by position; extras on either side are dropped.
        const QStringList syllables = QString::fromLatin1(pinyin).split(u' ');
        for (qsizetype k = 0; k < hanzi.size() && k < syllables.size(); ++k)
            add(hanzi[k], syllables[k], false);
    }
    void addDigits(const QString &digits, bool yao)
    {
        // Digit by digit, as codes and phone numbers are read; with `yao` a 1 is read yao1.
        for (QChar d : digits) {
            const QChar hanzi = ChineseNumerals::digits(QString(d)).at(0);
            add(hanzi, hanzi == u'一' && yao ? QStringLiteral("yao1") : numeralPinyin(hanzi), true);
        }
    }
    // A whole number. `liang`: a lone 2 is 两; `quantity`: a lone 1 before a
    // measure word takes the tone changes of 一.
    void addInteger(const QString &digits, bool liang, bool quantity)
    {
        // Example: "100" gives 一百, whose 一 is left open to tone changes; "11" gives 十一, whose 一
        // keeps yi1; "1" with `quantity` leaves its lone 一 open.
        QString spoken = ChineseNumerals::integer(digits);
        if (liang && spoken == QStringLiteral("二"))
            spoken = QStringLiteral("两");
        for (qsizetype k = 0; k < spoken.size(); ++k) {
            const QChar c = spoken[k];
            bool keep = true;
            if (c == u'一') {
                const QChar next = k + 1 < spoken.size() ? spoken[k + 1] : QChar();
                keep = !(next == u'百' || next == u'千' || next == u'万' || next == u'亿' ||
                         (spoken.size() == 1 && quantity));
            }
            add(c, numeralPinyin(c), keep);
        }
    }
    void addDecimal(const QString &integer, const QString &fraction, bool liang, bool quantity)
    {
        // With a fraction the 两 and quantity rules are dropped: "2.5" is 二点五, and fraction digits
        // are read one by one, so "0.25" is 零点二五.
        if (fraction.isEmpty()) {
            addInteger(integer, liang, quantity);
            return;
        }
        addInteger(integer, false, false);
        add(u'点', QStringLiteral("dian3"), true);
        addDigits(fraction, false);
    }
    // The colloquial money form of the price list: 3.98 三块九毛八, 2.05 两块零五分.
    void addMoney(const QString &yuan, const QString &fraction)
    {
        // Only the first two fraction digits are used. 块 is said when there are yuan, or when both
        // fraction digits are zero; "0.50" gives only 五毛, while "2.05" gives 两块零五分 through the 零
        // branch.
        const QString y = yuan.isEmpty() ? QStringLiteral("0") : yuan;
        const bool hasYuan = ChineseNumerals::integer(y) != QStringLiteral("零");
        const QChar c1 = fraction.size() > 0 ? fraction[0] : QChar(u'0');
        const QChar c2 = fraction.size() > 1 ? fraction[1] : QChar(u'0');
        if (hasYuan || (c1 == u'0' && c2 == u'0')) {
            addInteger(y, true, true);
            add(u'块', QStringLiteral("kuai4"), false);
        }
        if (c1 != u'0') {
            addInteger(QString(c1), true, true);
            add(u'毛', QStringLiteral("mao2"), false);
            // The last digit after 毛 is said without 分, as in 三块九毛八.
            if (c2 != u'0')
                addDigits(QString(c2), false);
        } else if (c2 != u'0') {
            if (hasYuan)
                add(u'零', QStringLiteral("ling2"), false);
            addInteger(QString(c2), true, true);
            add(u'分', QStringLiteral("fen1"), false);
        }
    }
    // A time of day: 8:00 八点, 8:30 八点半, 20:05 二十点零五分.
    void addTime(const QString &hour, const QString &minute)
    {
        // The hour takes 两, so "2:00" is 两点; minute 30 is 半, minute 0 adds nothing, and minutes
        // under 10 get 零 first.
        addInteger(hour, true, false);
        add(u'点', QStringLiteral("dian3"), false);
        const int m = minute.toInt();
        if (m == 30) {
            add(u'半', QStringLiteral("ban4"), false);
        } else if (m > 0) {
            if (m < 10)
                add(u'零', QStringLiteral("ling2"), false);
            addInteger(minute, false, false);
            add(u'分', QStringLiteral("fen1"), false);
        }
    }
    void addDate(const QString &year, const QString &month, const QString &day)
    {
        // The year is read digit by digit; the day is always written 日, whatever the text wrote
        // after it.
        if (!year.isEmpty()) {
            addDigits(year, false);
            add(u'年', QStringLiteral("nian2"), false);
        }
        addInteger(month, false, false);
        add(u'月', QStringLiteral("yue4"), false);
        addInteger(day, false, false);
        add(u'日', QStringLiteral("ri4"), false);
    }
    // A unit written in letters or signs right after a number; its end, or `i`.
    qsizetype addUnit(qsizetype i)
    {
        // Tries units in table order; an ASCII letter right after the match rejects it, so "5min"
        // is not read as 五米.
        for (const Unit &u : kUnits) {
            const QString letters = QString::fromUtf8(u.letters);
            if (QStringView(m_text).mid(i).startsWith(letters) && !isAsciiLetter(at(i + letters.size()))) {
                addWord(QString::fromUtf16(u.hanzi), u.pinyin);
                return i + letters.size();
            }
        }
        return i;
    }
    bool unitFollows(qsizetype i) const
    {
        // Same match as addUnit, but degree signs do not count as a measure, so "2°C" keeps 二
        // while "2kg" becomes 两公斤.
        for (const Unit &u : kUnits) {
            const QString letters = QString::fromUtf8(u.letters);
            if (QStringView(m_text).mid(i).startsWith(letters) && !isAsciiLetter(at(i + letters.size())))
                return letters != QStringLiteral("°C") && letters != QStringLiteral("℃") &&
                       letters != QStringLiteral("°");
        }
        return false;
    }
    bool contextBefore(qsizetype i, const QRegularExpression &words) const
    {
        // Looks only at the up to six characters before `i`.
        const qsizetype from = std::max<qsizetype>(0, i - 6);
        return words.match(m_text.mid(from, i - from)).hasMatch();
    }
    bool dateContext() const
    {
        static const QRegularExpression kDate(
            QStringLiteral("日期|活动|促销|截止|期间|开业|营业|星期|周[一二三四五六日末]|节|假"));
        // Searches the whole text, not only the words near the number.
        return kDate.match(m_text).hasMatch();
    }

    void flush()
    {
        // A number that produced no tokens leaves no piece.
        if (m_out.isEmpty())
            return;
        m_pieces.append(NumberReading::Piece{QString(), m_out, m_start});
        m_out.clear();
    }

    // Reads the number starting at `i`; returns its end, or `i` when none starts there.
    qsizetype number(qsizetype i)
    {
        // Cleared for every attempt; m_start includes a leading ¥ or minus sign, so the piece
        // covers them.
        m_out.clear();
        m_start = i;
        const QChar c = at(i);
        bool money = false;
        bool negative = false;
        qsizetype start = i;
        if (c == u'¥' && isDigit(at(i + 1))) {
            money = true;
            start = i + 1;
        } else if (isMinus(c) && isDigit(at(i + 1))) {
            const QChar before = at(i - 1);
            // A minus right after a digit or letter is a hyphen, as in "A-3"; returning `i` puts
            // it in the plain text.
            if (isDigit(before) || isAsciiLetter(before))
                return i;
            negative = true;
            start = i + 1;
        } else if (!isDigit(c)) {
            return i;
        }
        qsizetype end = digitsEnd(start);
        QString integer = m_text.mid(start, end - start);

        // Thousands separators: 10,000 and 1,234,567.
        if (integer.size() <= 3 && integer[0] != u'0') {
            qsizetype g = end;
            QString grouped = integer;
            while (at(g) == u',' && digitsEnd(g + 1) == g + 4) {
                grouped += m_text.mid(g + 1, 3);
                g += 4;
            }
            if (g > end) {
                integer = grouped;
                end = g;
            }
        }

        if (negative)
            add(u'负', QStringLiteral("fu4"), false);

        // Times of day, and a range of two.
        if (!money && !negative && integer.size() <= 2 && at(end) == u':' && digitsEnd(end + 1) == end + 3 &&
            integer.toInt() <= 24 && m_text.mid(end + 1, 2).toInt() < 60) {
            addTime(integer, m_text.mid(end + 1, 2));
            qsizetype e = end + 3;
            if (at(e) == u':' && digitsEnd(e + 1) == e + 3)
                e += 3; // seconds are not announced
            if (isRangeSign(at(e)) && isDigit(at(e + 1))) {
                const qsizetype h2 = digitsEnd(e + 1);
                if (h2 - (e + 1) <= 2 && at(h2) == u':' && digitsEnd(h2 + 1) == h2 + 3) {
                    add(u'到', QStringLiteral("dao4"), false);
                    addTime(m_text.mid(e + 1, h2 - e - 1), m_text.mid(h2 + 1, 2));
                    e = h2 + 3;
                }
            }
            flush();
            return e;
        }

        // Dates written with separators: 2026-12-15, 2026/12/15, 2026.12.15.
        static const QRegularExpression kIsoDate(
            QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})(?!\\d)"));
        if (!money && !negative) {
            const auto m = kIsoDate.match(QStringView(m_text).mid(start));
            // The backreference makes both separators the same; month must be 1 to 12 and day 1 to
            // 31.
            if (m.hasMatch() && m.captured(3).toInt() >= 1 && m.captured(3).toInt() <= 12 &&
                m.captured(4).toInt() >= 1 && m.captured(4).toInt() <= 31) {
                addDate(m.captured(1), m.captured(3), m.captured(4));
                const qsizetype e = start + m.capturedLength(0);
                flush();
                // A following 日 or 号 is consumed, since addDate already said 日.
                return at(e) == u'日' || at(e) == u'号' ? e + 1 : e;
            }
        }

        // Phone numbers written in groups: 400-123-4567, 010-12345678.
        if (!money && !negative && isMinus(at(end)) && isDigit(at(end + 1))) {
            qsizetype e = end;
            QString all = integer;
            while (isMinus(at(e)) && isDigit(at(e + 1))) {
                const qsizetype g = digitsEnd(e + 1);
                all += m_text.mid(e + 1, g - e - 1);
                e = g;
            }
            if (all.size() >= 7) {
                addDigits(all, true);
                flush();
                return e;
            }
        }

        // Month/day when the text is about dates, otherwise a fraction.
        if (!money && !negative && at(end) == u'/' && isDigit(at(end + 1)) && integer.size() <= 2) {
            qsizetype e = digitsEnd(end + 1);
            const QString second = m_text.mid(end + 1, e - end - 1);
            if (second.size() <= 2 && !isDigit(at(e)) && at(e) != u'/') {
                const int a = integer.toInt();
                const int b = second.toInt();
                // "12/24" is 十二月二十四日 only if dateContext() finds a date word; otherwise "3/4" is
                // read denominator first, 四分之三.
                if (a >= 1 && a <= 12 && b >= 1 && b <= 31 && dateContext()) {
                    addDate(QString(), integer, second);
                    // A range of dates: 12/24-12/26 十二月二十四日到十二月二十六日.
                    static const QRegularExpression kSecondDate(
                        QStringLiteral("^[-~〜—–](\\d{1,2})/(\\d{1,2})(?!\\d)"));
                    const auto m = kSecondDate.match(QStringView(m_text).mid(e));
                    if (m.hasMatch() && m.captured(1).toInt() >= 1 && m.captured(1).toInt() <= 12 &&
                        m.captured(2).toInt() >= 1 && m.captured(2).toInt() <= 31) {
                        add(u'到', QStringLiteral("dao4"), false);
                        addDate(QString(), m.captured(1), m.captured(2));
                        e += m.capturedLength(0);
                    }
                } else if (b > 0) {
                    addInteger(second, false, false);
                    addWord(QStringLiteral("分之"), "fen1 zhi1");
                    addInteger(integer, false, false);
                } else {
                    // With a zero second number nothing is read at this position.
                    return i;
                }
                flush();
                return e;
            }
        }

        QString fraction;
        if (at(end) == u'.' && isDigit(at(end + 1))) {
            const qsizetype f = digitsEnd(end + 1);
            fraction = m_text.mid(end + 1, f - end - 1);
            end = f;
        }
        const QChar next = at(end);

        // Ranges: 3-5天 三到五天, 3~5 三到五.
        if (!money && fraction.isEmpty() && integer.size() <= 4 && isRangeSign(next) &&
            isDigit(at(end + 1))) {
            const qsizetype e = digitsEnd(end + 1);
            // A '.' or minus after the second number rejects the range.
            if (e - end - 1 <= 4 && at(e) != u'.' && !isMinus(at(e))) {
                addInteger(integer, false, false);
                add(u'到', QStringLiteral("dao4"), false);
                const QString second = m_text.mid(end + 1, e - end - 1);
                const bool measured = isMeasureWord(at(e)) || unitFollows(e);
                addInteger(second, measured, measured);
                return addUnitAndFlush(e);
            }
        }

        // 百分之 is said first and the % sign is consumed: "12.5%" is 百分之十二点五.
        if (next == u'%') {
            addWord(QStringLiteral("百分之"), "bai3 fen1 zhi1");
            addDecimal(integer, fraction, false, false);
            flush();
            return end + 1;
        }
        // Digits are read one by one and 折 itself stays in the text: "8.5折" is 八五 then 折.
        if (next == u'折' && !money && !negative && integer.size() <= 2) {
            // 8折 八折, 8.5折 八五折, 85折 八五折.
            addDigits(integer + fraction, false);
            flush();
            return end;
        }
        // Money is a ¥ prefix, or a decimal followed by 元; a whole "5元" without ¥ goes on to the
        // count at the end.
        if (money || (next == u'元' && !fraction.isEmpty())) {
            if (fraction.isEmpty()) {
                addInteger(integer, true, true);
                // A 元 or 块 in the text is left to be read there, so the number does not add 元
                // twice.
                if (next != u'元' && next != u'块')
                    add(u'元', QStringLiteral("yuan2"), false);
            } else {
                addMoney(integer, fraction);
            }
            flush();
            // After a decimal a following 元 is consumed, since addMoney already said 块.
            return fraction.isEmpty() || next != u'元' ? end : end + 1;
        }
        if (!fraction.isEmpty()) {
            // The decimal ignores `measured`, but a letter unit after it still joins the piece.
            const bool measured = isMeasureWord(next) || unitFollows(end);
            addDecimal(integer, fraction, false, measured);
            return addUnitAndFlush(end);
        }

        static const QRegularExpression kPhoneWords(
            QStringLiteral("拨打|电话|热线|致电|号码|手机|报警|急救|客服|呼叫|联系|咨询|[Tt][Ee][Ll]|房间|"
                           "编号|工号|车次|航班|尾号|"
                           "[Nn][Oo]\\.?|单号|座机|微信|[Qq][Qq]"));
        // A phone word within six characters before the number reads 3 or more digits one by one,
        // e.g. "电话12345".
        const bool phoneContext = !negative && !money && contextBefore(start, kPhoneWords);
        // Seven or more digits count as a code unless 万, 亿, a measure word or a unit follows.
        const bool longCode = integer.size() >= 7 && !isMeasureWord(next) && next != u'万' && next != u'亿' &&
                              !unitFollows(end);
        const bool mobile = integer.size() == 11 && integer[0] == u'1';
        if (!negative && ((integer.size() >= 3 && phoneContext) || longCode || mobile)) {
            addDigits(integer, true);
            flush();
            return end;
        }
        // A leading zero marks a code, read digit by digit with yao.
        if (!negative && integer.size() > 1 && integer[0] == u'0') {
            addDigits(integer, true); // codes such as 007 or 0571
            return addUnitAndFlush(end);
        }
        // Four digits before 年, or two digits not preceded by a digit in a text about dates, are
        // years.
        if (!negative && next == u'年' &&
            (integer.size() == 4 ||
             (integer.size() == 2 && start > 0 && !isDigit(at(start - 1)) && dateContext()))) {
            addDigits(integer, false); // years: 2024年 二零二四年
            flush();
            return end;
        }
        // After 第 or before 月, 日, 号, 楼, 层, 排 or 届, 2 stays 二 and 1 keeps yi1: "2月" is 二月.
        if (at(start - 1) == u'第' || next == u'月' || next == u'日' || next == u'号' || next == u'楼' ||
            next == u'层' || next == u'排' || next == u'届') {
            addInteger(integer, false, false); // ordinals and dates keep 一 as yi1
            flush();
            return end;
        }
        // The plain count: "2个" is 两个, "2kg" is 两公斤.
        const bool measured = isMeasureWord(next) || unitFollows(end);
        addInteger(integer, measured, measured);
        return addUnitAndFlush(end);
    }

    qsizetype addUnitAndFlush(qsizetype i)
    {
        // The unit is added before the flush, so it lands in the number's piece; the returned end
        // lies past the unit.
        const qsizetype e = addUnit(i);
        flush();
        return e;
    }

    const QString &m_text;
    const qsizetype m_n;
    // Text pieces and number pieces in text order; two text pieces never follow each other.
    QList<NumberReading::Piece> m_pieces;
    // Tokens of the number being read, emptied by each call of number() and by flush().
    ReadingTokens m_out;
    // Position of the number's first character, including ¥ or a minus sign.
    qsizetype m_start = 0;
};

} // namespace

QList<NumberReading::Piece> NumberReading::split(const QString &text)
{
    // A fresh Reader per call, so calls share no state.
    return Reader(text).run();
}
