#include "speech/reading/Pinyin.h"

namespace {

// Combining marks of the four tones.
int markTone(char16_t c)
{
    switch (c) {
    case 0x0304:
        return 1;
    case 0x0301:
        return 2;
    case 0x030C:
        return 3;
    case 0x0300:
        return 4;
    default:
        return 0;
    }
}

} // namespace

QString Pinyin::normalised(QStringView syllable)
{
    const QString decomposed =
        syllable.trimmed().toString().toLower().normalized(QString::NormalizationForm_D);
    QString letters;
    int tone = 0;
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const char16_t c = decomposed[i].unicode();
        if (c >= u'a' && c <= u'z') {
            letters += QChar(c);
        } else if (const int t = markTone(c)) {
            tone = t;
        } else if (c == 0x0308 || c == u':') { // ü as u + diaeresis, or CC-CEDICT's u:
            if (!letters.endsWith(u'u'))
                return {};
            letters.back() = u'v';
        } else if (c >= u'1' && c <= u'5' && i == decomposed.size() - 1) {
            tone = c - u'0';
        } else {
            return {};
        }
    }
    if (letters.isEmpty())
        return {};
    return letters + QChar(u'0' + (tone ? tone : 5));
}

int Pinyin::tone(QStringView toned)
{
    if (toned.isEmpty())
        return 5;
    const char16_t last = toned.back().unicode();
    return last >= u'1' && last <= u'5' ? last - u'0' : 5;
}

QString Pinyin::withTone(QStringView toned, int tone)
{
    QString out = toned.toString();
    if (!out.isEmpty() && out.back().isDigit())
        out.chop(1);
    return out + QChar(u'0' + tone);
}

QString Pinyin::marked(QStringView toned)
{
    const int tone = Pinyin::tone(toned);
    QString letters = toned.toString();
    if (!letters.isEmpty() && letters.back().isDigit())
        letters.chop(1);
    letters.replace(u'v', u'ü');
    if (tone < 1 || tone > 4)
        return letters;
    // The mark goes on a or e; on the o of ou; otherwise on the last vowel.
    qsizetype at = letters.indexOf(u'a');
    if (at < 0)
        at = letters.indexOf(u'e');
    if (at < 0)
        at = letters.indexOf(QStringLiteral("ou"));
    if (at < 0) {
        for (qsizetype i = letters.size() - 1; i >= 0; --i) {
            if (QStringLiteral("iouü").contains(letters[i])) {
                at = i;
                break;
            }
        }
    }
    if (at < 0) // m, n, ng
        at = 0;
    static const char16_t kMarks[] = {0x0304, 0x0301, 0x030C, 0x0300};
    letters.insert(at + 1, QChar(kMarks[tone - 1]));
    return letters.normalized(QString::NormalizationForm_C);
}
