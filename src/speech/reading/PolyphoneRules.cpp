#include "speech/reading/PolyphoneRules.h"

namespace {

using Words = QList<PolyphoneRules::Word>;

QChar lastChar(const Words &w, qsizetype i)
{
    return i >= 0 && i < w.size() && !w[i].text.isEmpty() ? w[i].text.back() : QChar();
}
QChar firstChar(const Words &w, qsizetype i)
{
    return i >= 0 && i < w.size() && !w[i].text.isEmpty() ? w[i].text.front() : QChar();
}
QString text(const Words &w, qsizetype i)
{
    return i >= 0 && i < w.size() ? w[i].text : QString();
}
bool in(QChar c, const char16_t *set)
{
    return !c.isNull() && QStringView(set).contains(c);
}

// One rule: the reading of a one-character word, given its neighbours.
struct Rule
{
    char16_t character;
    const char *reading;
    bool (*when)(const Words &w, qsizetype i);
};

const Rule kRules[] = {
    // 还 gives back money or things: 还钱 还书 还款 还给.
    {u'还', "huan2", [](const Words &w, qsizetype i) { return in(firstChar(w, i + 1), u"钱书款债给清账"); }},
    // 种 as a verb before what is planted.
    {u'种', "zhong4",
     [](const Words &w, qsizetype i) { return in(firstChar(w, i + 1), u"菜树花草田地瓜豆"); }},
    // 长 as "grow": 长得, 长出, 长了.
    {u'长', "zhang3",
     [](const Words &w, qsizetype i) { return in(firstChar(w, i + 1), u"得出了着成满大高胖"); }},
    // 得 after a verb or adjective is the particle; before a verb "must".
    {u'得', "de5",
     [](const Words &w, qsizetype i) {
         return i > 0 && !in(lastChar(w, i - 1), u"不必须只就才总都也我你他她它们");
     }},
    {u'得', "dei3",
     [](const Words &w, qsizetype i) {
         return in(lastChar(w, i - 1), u"就还总都也我你他她它们") && w.size() > i + 1;
     }},
    // 地 after an adverbial word is the particle: 慢慢地走, 认真地.
    {u'地', "de5",
     [](const Words &w, qsizetype i) {
         const QString prev = text(w, i - 1);
         return prev.size() >= 2 &&
                (prev[prev.size() - 1] == prev[prev.size() - 2] || in(prev.back(), u"然样般心真力快动")) &&
                i + 1 < w.size();
     }},
    // 了 after 不 or 得 with a verb before it: 走不了, 受得了.
    {u'了', "liao3", [](const Words &w, qsizetype i) { return in(lastChar(w, i - 1), u"不得") && i >= 2; }},
    // 着 as "touch, catch": 睡着, 找着, 着凉 are in the dictionary; 着 + 了 after these verbs.
    {u'着', "zhao2",
     [](const Words &w, qsizetype i) {
         return in(lastChar(w, i - 1), u"睡找够") && text(w, i + 1) == u"了";
     }},
    // 为 "be, become, as" after 成/作/称/视/分/以 or before 主/准/止.
    {u'为', "wei2",
     [](const Words &w, qsizetype i) {
         return in(lastChar(w, i - 1), u"成作称视分以认变化") || in(firstChar(w, i + 1), u"主准止");
     }},
    // 重 "again, repeat" before a verb of doing.
    {u'重', "chong2",
     [](const Words &w, qsizetype i) { return in(firstChar(w, i + 1), u"新写来做建修播返逢申"); }},
    // 都 of cities only as part of a name; alone it is the adverb.
    {u'都', "dou1", [](const Words &, qsizetype) { return true; }},
    // 行 "row, line" after numbers and 排.
    {u'行', "hang2",
     [](const Words &w, qsizetype i) { return in(lastChar(w, i - 1), u"一两三四五六七八九十几每排第"); }},
};

} // namespace

void PolyphoneRules::apply(QList<Word> &words)
{
    for (qsizetype i = 0; i < words.size(); ++i) {
        Word &word = words[i];
        if (word.fixed || word.text.size() != 1)
            continue;
        for (const Rule &rule : kRules) {
            if (word.text[0] == rule.character && rule.when(words, i)) {
                word.pinyin = QStringList{QString::fromLatin1(rule.reading)};
                break;
            }
        }
    }
}
