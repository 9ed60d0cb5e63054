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

// Digits of counting and numbers: 一二三, 十一, 一九八四.
bool isDigitWord(const QString &text)
{
    return text.size() == 1 && QStringLiteral("零〇一二三四五六七八九十").contains(text[0]);
}

// 一 and 不 that end a word keep their tone before the next word (统一价格,
// 唯一, 万一); inside a word or on their own they change.
bool endsWord(const ReadingTokens &tokens, qsizetype i)
{
    if (tokens[i].numeric)
        return false;
    const int w = tokens[i].word;
    const bool before = i > 0 && tokens[i - 1].word == w;
    const bool after = i + 1 < tokens.size() && tokens[i + 1].word == w;
    return before && !after;
}

void changeYi(ReadingTokens &tokens, qsizetype i)
{
    ReadingToken &t = tokens[i];
    if (t.keepTone || t.pinyin != QStringLiteral("yi1") || endsWord(tokens, i))
        return;
    const qsizetype n = nextSyllable(tokens, i);
    const qsizetype p = previousSyllable(tokens, i);
    if (n < 0)
        return; // at the end: yi1
    if (p >= 0 && tokens[p].text == u'第')
        return;
    // Dates: 一月, 一日 and 一号 after a month.
    if (tokens[n].text == u'月' ||
        ((tokens[n].text == u'日' || tokens[n].text == u'号') && p >= 0 && tokens[p].text == u'月'))
        return;
    // A label keeps the number's own tone: 一层, 一楼, 一号 (the first floor,
    // number one), not "one storey".
    if (tokens[n].text == u'层' || tokens[n].text == u'楼' || tokens[n].text == u'号')
        return;
    // 看一看; but in 一步一步, 一个一个 the second 一 counts again.
    const qsizetype pp = p >= 0 ? previousSyllable(tokens, p) : -1;
    if (p >= 0 && tokens[p].text == tokens[n].text && !tokens[p].numeric &&
        !(pp >= 0 && tokens[pp].text == u'一')) {
        t.pinyin = QStringLiteral("yi5");
        return;
    }
    if (!t.numeric && ((!tokens[n].numeric && isDigitWord(tokens[n].text)) ||
                       (p >= 0 && !tokens[p].numeric && isDigitWord(tokens[p].text))))
        return; // counting: 一二三, 十一
    if (tokens[n].text == u'送' || tokens[n].text == u'赠')
        return; // 买一送一: the number itself
    const int next = Pinyin::tone(tokens[n].pinyin);
    t.pinyin = next == 4 || next == 5 ? QStringLiteral("yi2") : QStringLiteral("yi4");
}

void changeBu(ReadingTokens &tokens, qsizetype i)
{
    ReadingToken &t = tokens[i];
    if (t.keepTone || t.pinyin != QStringLiteral("bu4") || endsWord(tokens, i))
        return;
    const qsizetype n = nextSyllable(tokens, i);
    const qsizetype p = previousSyllable(tokens, i);
    if (n < 0)
        return;
    const qsizetype pp = p >= 0 ? previousSyllable(tokens, p) : -1;
    if (p >= 0 && tokens[p].text == tokens[n].text && !(pp >= 0 && tokens[pp].text == u'不')) {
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
            return k < tokens.size() && tokens[k].kind == Kind::Syllable &&
                   Pinyin::tone(tokens[k].pinyin) == 3;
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
