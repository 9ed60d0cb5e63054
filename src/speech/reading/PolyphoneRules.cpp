#include "speech/reading/PolyphoneRules.h"

#include "speech/reading/Pinyin.h"

#include <vector>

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
    // Whether the rule outranks the polyphone model; not for the two whose
    // patterns the model reads better (measured on the CPP dev split).
    bool overModel = true;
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
         return (in(PREV, u"就还总都也我你您他她它们咱") && isHan(NEXT) && !in(NEXT, u"到出起了")) ||
                NEXT == u'先';
     }},
    // 得 "win, get" before what is won: 得奖, 得分.
    {u'得', "de2", [](const Words &w, qsizetype i, const Around &a) { return in(NEXT, u"奖分"); }},
    {u'得', "de5",
     [](const Words &w, qsizetype i, const Around &a) { return isHan(PREV) && !in(PREV, u"不必须只"); }},
    // 地 after an adverbial word is the particle: 慢慢地走, 认真地, 预见性地,
    // 一点一点地.
    {u'地', "de5",
     [](const Words &w, qsizetype i, const Around &a) {
         const QString prev = text(w, i - 1);
         return isHan(NEXT) && !prev.isEmpty() &&
                ((prev.size() >= 2 && prev[prev.size() - 1] == prev[prev.size() - 2]) ||
                 prev == text(w, i - 2) ||
                 (prev.size() % 2 == 0 && prev.left(prev.size() / 2) == prev.mid(prev.size() / 2)) ||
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
     [](const Words &w, qsizetype i, const Around &a) { return isHan(NEXT) && !in(NEXT, u"了死坏着得"); },
     false},
    // 铺 before what it covers is the verb.
    {u'铺', "pu1", [](const Words &w, qsizetype i, const Around &a) { return isHan(NEXT); }, false},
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

// Shop language across word boundaries, which a model of encyclopaedic text
// reads wrong: potential complements, neutral tones, verbs read by their
// object. Works on the characters of the run and marks what it sets as ruled.
class Phrases
{
public:
    explicit Phrases(Words &words) : m_words(words)
    {
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QList<uint> chars = words[i].text.toUcs4();
            for (qsizetype k = 0; k < chars.size(); ++k) {
                m_chars.push_back(char32_t(chars[k]));
                m_where.push_back({i, k});
            }
        }
    }

    void apply()
    {
        for (qsizetype p = 0; p < qsizetype(m_chars.size()); ++p)
            at(p);
    }

private:
    char32_t c(qsizetype p) const { return p >= 0 && p < qsizetype(m_chars.size()) ? m_chars[size_t(p)] : 0; }
    static bool one(char32_t c, const char16_t *set)
    {
        return c != 0 && c < 0x10000 && QStringView(set).contains(QChar(char16_t(c)));
    }
    bool han(qsizetype p) const { return c(p) != 0 && QChar::script(c(p)) == QChar::Script_Han; }
    QString reading(qsizetype p) const
    {
        const auto [i, k] = m_where[size_t(p)];
        return m_words[i].pinyin.value(k);
    }
    // Sets the reading of the character at `p` (empty: keeps it) and keeps the
    // model off it.
    void set(qsizetype p, const QString &pinyin = QString())
    {
        const auto [i, k] = m_where[size_t(p)];
        PolyphoneRules::Word &w = m_words[i];
        if (w.fixed || k >= w.pinyin.size())
            return;
        if (!pinyin.isEmpty())
            w.pinyin[k] = pinyin;
        w.ruled = true;
    }

    void at(qsizetype p)
    {
        const char32_t here = c(p);
        switch (here) {
        case U'了':
            // Potential complements: 吃不了, 走不了, 受得了 (a verb before 得).
            if ((c(p - 1) == U'不' && han(p - 2) && !one(c(p - 2), u"不得")) ||
                (c(p - 1) == U'得' && one(c(p - 2), u"受吃走来去做干拿用买卖忍办跑搬写看睡"))) {
                set(p, QStringLiteral("liao3"));
                set(p - 2); // the verb keeps the dictionary's reading: 少不了
            }
            break;
        case U'着':
            if (one(c(p + 1), u"急火凉迷"))
                set(p, QStringLiteral("zhao2"));
            else if (one(c(p + 1), u"装陆手重落力眼"))
                set(p, QStringLiteral("zhuo2"));
            break;
        case U'和':
            // Kneading dough: 和面机, 和面粉, 和面 at the end.
            if (c(p + 1) == U'面' && (c(p + 2) == 0 || one(c(p + 2), u"机粉")))
                set(p, QStringLiteral("huo2"));
            break;
        case U'朝':
            if (one(c(p + 1), u"九夕气") || one(c(p - 1), u"今明"))
                set(p, QStringLiteral("zhao1"));
            else if (one(c(p + 1), u"南北东西前后外里内左右上下着向"))
                set(p, QStringLiteral("chao2"));
            break;
        case U'教':
            // Teaching someone: 教您使用, 教大家.
            if (one(c(p + 1), u"您你我他她大怎") && c(p - 1) != U'请')
                set(p, QStringLiteral("jiao1"));
            break;
        case U'数':
            // Counting: 数一数, 数数, 数钱, 数清.
            if (c(p + 1) == U'数' || c(p - 1) == U'数' || (c(p + 1) == U'一' && c(p + 2) == U'数') ||
                (c(p - 1) == U'一' && c(p - 2) == U'数') || one(c(p + 1), u"钱清"))
                set(p, QStringLiteral("shu3"));
            break;
        case U'还':
            // Giving back: 把购物车还到门口, 还回.
            if (c(p + 1) == U'回' || (one(c(p + 1), u"到给") && hasBefore(p, U'把', 8)))
                set(p, QStringLiteral("huan2"));
            break;
        case U'上':
            // 早上, 晚上: neutral.
            if (one(c(p - 1), u"早晚") && !one(c(p + 1), u"班课学架市车楼岗线"))
                set(p, QStringLiteral("shang5"));
            break;
        case U'西':
            // 东西 "thing" has a neutral tone; east and west do not.
            if (c(p - 1) == U'东')
                set(p, direction(p) ? QStringLiteral("xi1") : QStringLiteral("xi5"));
            break;
        default:
            break;
        }
        // A reduplicated verb's second syllable is neutral: 看看, 试试, 尝尝.
        if (p > 0 && c(p - 1) == here && c(p - 2) != here && c(p + 1) != here &&
            one(here, u"看试尝想问听说走逛挑选找比摸闻歇坐聊读算洗擦查称转瞧谈学练动玩")) {
            const QString r = reading(p);
            if (!r.isEmpty())
                set(p, Pinyin::withTone(r, 5));
        }
    }

    bool hasBefore(qsizetype p, char32_t what, int within) const
    {
        for (qsizetype q = p - 1; q >= 0 && q >= p - within; --q) {
            if (c(q) == what)
                return true;
        }
        return false;
    }

    // 东西 as east and west: 东西两侧, 东西走向, 横跨东西.
    bool direction(qsizetype p) const
    {
        return one(c(p + 1), u"南北向走两长宽方侧城部街路门区湖岸边") || one(c(p - 2), u"从贯横纵");
    }

    Words &m_words;
    std::vector<char32_t> m_chars;
    std::vector<std::pair<qsizetype, qsizetype>> m_where;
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
                word.ruled = rule.overModel;
                ruled = true;
                break;
            }
        }
        for (qsizetype k = 0; !ruled && k < qsizetype(std::size(kAloneReadings)); ++k) {
            if (word.text[0] == kAloneReadings[k].character)
                word.pinyin = QStringList{QString::fromLatin1(kAloneReadings[k].reading)};
        }
    }
    Phrases(words).apply();
}
