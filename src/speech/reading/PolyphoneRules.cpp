#include "speech/reading/PolyphoneRules.h"

#include <iterator>

namespace {

using Words = QList<PolyphoneRules::Word>;

// What stands around the run of Chinese characters being read: a digit, a
// letter or a punctuation mark, or nothing at the start and end of the text.
struct Around
{
    QChar before;
    QChar after;
};

QChar lastChar(const Words &w, qsizetype i, const Around &a)
{
    if (i < 0)
        return a.before;
    return i < w.size() && !w[i].text.isEmpty() ? w[i].text.back() : QChar();
}
QChar firstChar(const Words &w, qsizetype i, const Around &a)
{
    if (i >= w.size())
        return a.after;
    return i >= 0 && !w[i].text.isEmpty() ? w[i].text.front() : QChar();
}
QString text(const Words &w, qsizetype i)
{
    return i >= 0 && i < w.size() ? w[i].text : QString();
}
bool in(QChar c, const char16_t *set)
{
    return !c.isNull() && QStringView(set).contains(c);
}
bool isHan(QChar c)
{
    return !c.isNull() && c.script() == QChar::Script_Han;
}
bool isDigitOrNumeral(QChar c)
{
    return (c >= u'0' && c <= u'9') || in(c, u"零一二三四五六七八九十百千万两几每这那哪");
}

// One rule: the reading of a one-character word, given its neighbours.
struct Rule
{
    char16_t character;
    const char *reading;
    bool (*when)(const Words &w, qsizetype i, const Around &a);
};

#define PREV lastChar(w, i - 1, a)
#define NEXT firstChar(w, i + 1, a)

const Rule kRules[] = {
    // 还 gives back: 还钱 还书 还款 还给, 还乡 还朝.
    {u'还', "huan2",
     [](const Words &w, qsizetype i, const Around &a) { return in(NEXT, u"钱书款债给清账乡朝本"); }},
    // 种 as a verb before what is planted.
    {u'种', "zhong4",
     [](const Words &w, qsizetype i, const Around &a) { return in(NEXT, u"菜树花草田地瓜豆"); }},
    // 长 as "grow": 长得, 长出, 长了.
    {u'长', "zhang3",
     [](const Words &w, qsizetype i, const Around &a) { return in(NEXT, u"得出了着成满大高胖"); }},
    // 得 after a verb or adjective is the particle; before a verb "must".
    {u'得', "dei3",
     [](const Words &w, qsizetype i, const Around &a) {
         return in(PREV, u"就还总都也我你他她它们") && isHan(NEXT) && !in(NEXT, u"到出起了");
     }},
    {u'得', "de5",
     [](const Words &w, qsizetype i, const Around &a) { return isHan(PREV) && !in(PREV, u"不必须只"); }},
    // 地 after an adverbial word is the particle: 慢慢地走, 认真地, 预见性地.
    {u'地', "de5",
     [](const Words &w, qsizetype i, const Around &a) {
         const QString prev = text(w, i - 1);
         return isHan(NEXT) && !prev.isEmpty() &&
                ((prev.size() >= 2 && prev[prev.size() - 1] == prev[prev.size() - 2]) ||
                 in(prev.back(), u"然样般性地") || (prev.size() >= 2 && in(prev.back(), u"心真力快动细")));
     }},
    // 了 after 不 or 得 with a verb before it: 走不了, 受得了.
    {u'了', "liao3",
     [](const Words &w, qsizetype i, const Around &a) { return in(PREV, u"不得") && i >= 2; }},
    // 着 as "catch": 睡着了, 找着了.
    {u'着', "zhao2",
     [](const Words &w, qsizetype i, const Around &a) {
         return in(PREV, u"睡找够") && text(w, i + 1) == u"了";
     }},
    // 为 is "for" before people and at the start of a clause, "be, become, as" after a verb.
    {u'为', "wei4",
     [](const Words &w, qsizetype i, const Around &a) {
         return !isHan(PREV) || in(NEXT, u"了您你我他她它们大家人此何什之国民顾") ||
                in(PREV, u"因只是正专特");
     }},
    {u'为', "wei2", [](const Words &, qsizetype, const Around &) { return true; }},
    // 重 "again, repeat" before a verb of doing.
    {u'重', "chong2",
     [](const Words &w, qsizetype i, const Around &a) { return in(NEXT, u"新写来做建修播返逢申录拍组"); }},
    // 都 alone is the adverb; the capital is in words (首都, 成都).
    {u'都', "dou1", [](const Words &, qsizetype, const Around &) { return true; }},
    // 行 "row, line" after numbers and 排.
    {u'行', "hang2",
     [](const Words &w, qsizetype i, const Around &a) {
         return isDigitOrNumeral(PREV) || in(PREV, u"排第");
     }},
    // 只 is a measure word after numbers and demonstratives, otherwise "only".
    {u'只', "zhi1",
     [](const Words &w, qsizetype i, const Around &a) { return isDigitOrNumeral(PREV) || in(PREV, u"船"); }},
    {u'只', "zhi3", [](const Words &, qsizetype, const Around &) { return true; }},
    // 什 outside 什么 (a dictionary word) is mostly a transliteration: 希什曼.
    {u'什', "shi2", [](const Words &w, qsizetype i, const Around &a) { return NEXT != u'么'; }},
    // 将 is a general at the end of a title (参将, 魏将), otherwise "will, take".
    {u'将', "jiang4",
     [](const Words &w, qsizetype i, const Around &a) { return isHan(PREV) && !isHan(NEXT); }},
    // 率 alone leads (率军); rates are words (效率, 利率).
    {u'率', "shuai4", [](const Words &w, qsizetype i, const Around &a) { return isHan(NEXT); }},
    // 藏 of Tibet.
    {u'藏', "zang4",
     [](const Words &w, qsizetype i, const Around &a) {
         return in(PREV, u"西川驻入青康卫进援滇") || in(NEXT, u"人军区语族文传医历王巴东南北民歌戏");
     }},
    // 量 alone is the amount; measuring is in words (量体温) or before the body.
    {u'量', "liang4", [](const Words &w, qsizetype i, const Around &a) { return !in(NEXT, u"体身尺血"); }},
    // 供 alone supplies (供应, 供职 are words).
    {u'供', "gong1", [](const Words &w, qsizetype i, const Around &a) { return !in(NEXT, u"奉品佛"); }},
    // 应 alone is "should".
    {u'应', "ying1",
     [](const Words &w, qsizetype i, const Around &a) { return !in(NEXT, u"邀聘对用付答征声运试"); }},
    // 曲 alone is a piece of music.
    {u'曲', "qu3", [](const Words &w, qsizetype i, const Around &a) { return isHan(PREV); }},
    // 累 before a verb is "repeatedly" (累迁); at the end "tired".
    {u'累', "lei3",
     [](const Words &w, qsizetype i, const Around &a) { return isHan(NEXT) && !in(NEXT, u"了死坏着得"); }},
    // 铺 before what it covers is the verb.
    {u'铺', "pu1", [](const Words &w, qsizetype i, const Around &a) { return isHan(NEXT); }},
};

#undef PREV
#undef NEXT

// Characters that no word of the dictionary covers take their principal
// reading; the phrase data gives these a rarer one on their own.
const struct
{
    char16_t character;
    const char *reading;
} kAloneReadings[] = {
    {u'伯', "bo2"},  {u'咳', "ke2"},   {u'肖', "xiao1"}, {u'帖', "tie3"}, {u'媛', "yuan2"},
    {u'蛤', "ge2"},  {u'垛', "duo3"},  {u'阙', "que4"},  {u'莘', "xin1"}, {u'喇', "la3"},
    {u'牟', "mou2"}, {u'闷', "men4"},  {u'覃', "tan2"},  {u'毂', "gu3"},  {u'钌', "liao3"},
    {u'蠡', "li3"},  {u'阆', "lang4"}, {u'閤', "ge2"},   {u'颉', "xie2"}, {u'裨', "pi2"},
};

} // namespace

void PolyphoneRules::apply(QList<Word> &words, QChar before, QChar after)
{
    const Around around{before, after};
    for (qsizetype i = 0; i < words.size(); ++i) {
        Word &word = words[i];
        if (word.fixed || word.text.size() != 1)
            continue;
        bool ruled = false;
        for (const Rule &rule : kRules) {
            if (word.text[0] == rule.character && rule.when(words, i, around)) {
                word.pinyin = QStringList{QString::fromLatin1(rule.reading)};
                word.ruled = true;
                ruled = true;
                break;
            }
        }
        for (qsizetype k = 0; !ruled && k < qsizetype(std::size(kAloneReadings)); ++k) {
            if (word.text[0] == kAloneReadings[k].character)
                word.pinyin = QStringList{QString::fromLatin1(kAloneReadings[k].reading)};
        }
    }
}
