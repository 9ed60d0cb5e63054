#include "speech/reading/ToneSandhi.h"

#include "speech/reading/Pinyin.h"

namespace {

using Kind = ReadingToken::Kind;

// The syllable right after `i` in the same stretch of speech, or -1.
qsizetype nextSyllable(const ReadingTokens &tokens, qsizetype i)
{
    const qsizetype j = i + 1;
    return j < tokens.size() && tokens[j].kind == Kind::Syllable ? j : -1;
}

qsizetype previousSyllable(const ReadingTokens &tokens, qsizetype i)
{
    const qsizetype j = i - 1;
    return j >= 0 && tokens[j].kind == Kind::Syllable ? j : -1;
}

bool isNumeral(const QString &text)
{
    return text.size() == 1 && QStringLiteral("零〇一二三四五六七八九十两百千万亿").contains(text[0]);
}

// A token that forms a word on its own: 一 and 不 inside dictionary words
// already carry the reading the dictionary gives them.
bool standsAlone(const ReadingTokens &tokens, qsizetype i)
{
    if (tokens[i].numeric)
        return true;
    const int w = tokens[i].word;
    const bool before = i > 0 && tokens[i - 1].word == w;
    const bool after = i + 1 < tokens.size() && tokens[i + 1].word == w;
    return !before && !after;
}

void changeYi(ReadingTokens &tokens, qsizetype i)
{
    ReadingToken &t = tokens[i];
    if (t.keepTone || t.pinyin != QStringLiteral("yi1") || !standsAlone(tokens, i))
        return;
    const qsizetype n = nextSyllable(tokens, i);
    const qsizetype p = previousSyllable(tokens, i);
    if (n < 0)
        return; // at the end: yi1
    if (p >= 0 && tokens[p].text == u'第')
        return;
    if (p >= 0 && tokens[p].text == tokens[n].text && !tokens[p].numeric) {
        t.pinyin = QStringLiteral("yi5"); // 看一看
        return;
    }
    if (!t.numeric && (isNumeral(tokens[n].text) || (p >= 0 && isNumeral(tokens[p].text))))
        return; // counting: 一二三, 十一
    const int next = Pinyin::tone(tokens[n].pinyin);
    t.pinyin = next == 4 || next == 5 ? QStringLiteral("yi2") : QStringLiteral("yi4");
}

void changeBu(ReadingTokens &tokens, qsizetype i)
{
    ReadingToken &t = tokens[i];
    if (t.keepTone || t.pinyin != QStringLiteral("bu4") || !standsAlone(tokens, i))
        return;
    const qsizetype n = nextSyllable(tokens, i);
    const qsizetype p = previousSyllable(tokens, i);
    if (n < 0)
        return;
    if (p >= 0 && tokens[p].text == tokens[n].text) {
        t.pinyin = QStringLiteral("bu5"); // 是不是
        return;
    }
    if (Pinyin::tone(tokens[n].pinyin) == 4)
        t.pinyin = QStringLiteral("bu2");
}

// Operator-fixed readings are spoken as given.
bool fixedByOperator(const ReadingToken &t)
{
    return t.keepTone && !t.numeric;
}

} // namespace

void ToneSandhi::apply(ReadingTokens &tokens)
{
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != Kind::Syllable)
            continue;
        if (tokens[i].text == u'一')
            changeYi(tokens, i);
        else if (tokens[i].text == u'不')
            changeBu(tokens, i);
    }
    // Third tones: in a run of them, every one but the last becomes a second tone.
    qsizetype i = 0;
    while (i < tokens.size()) {
        const auto isThird = [&](qsizetype k) {
            return k < tokens.size() && tokens[k].kind == Kind::Syllable && Pinyin::tone(tokens[k].pinyin) == 3;
        };
        if (!isThird(i)) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (isThird(end + 1))
            ++end;
        for (qsizetype k = i; k < end; ++k) {
            if (!fixedByOperator(tokens[k]))
                tokens[k].pinyin = Pinyin::withTone(tokens[k].pinyin, 2);
        }
        i = end + 1;
    }
}
