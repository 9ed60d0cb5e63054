#include "speech/reading/Pinyin.h"

#include <QSet>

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

bool Pinyin::isSyllable(QStringView letters)
{
    // Every syllable of standard Mandarin, with the interjections m, n, ng,
    // hm and hng; j, q, x and y write ü as u, the others as v.
    static const QSet<QString> kSyllables = [] {
        const char *const all =
            "a ai an ang ao e ei en eng er o ou "
            "ya yan yang yao ye yi yin ying yo yong you yu yuan yue yun "
            "wa wai wan wang wei wen weng wo wu "
            "ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu "
            "pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pou pu "
            "ma mai man mang mao me mei men meng mi mian miao mie min ming miu mo mou mu "
            "fa fan fang fei fen feng fo fou fu "
            "da dai dan dang dao de dei den deng di dia dian diao die ding diu dong dou du duan dui dun duo "
            "ta tai tan tang tao te tei teng ti tian tiao tie ting tong tou tu tuan tui tun tuo "
            "na nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu nong nou nu nuan nun "
            "nuo "
            "nv nve "
            "la lai lan lang lao le lei leng li lia lian liang liao lie lin ling liu lo long lou lu luan lun "
            "luo lv lve "
            "ga gai gan gang gao ge gei gen geng gong gou gu gua guai guan guang gui gun guo "
            "ka kai kan kang kao ke kei ken keng kong kou ku kua kuai kuan kuang kui kun kuo "
            "ha hai han hang hao he hei hen heng hong hou hu hua huai huan huang hui hun huo "
            "ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun "
            "qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun "
            "xi xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun "
            "zha zhai zhan zhang zhao zhe zhei zhen zheng zhi zhong zhou zhu zhua zhuai zhuan zhuang zhui "
            "zhun zhuo "
            "cha chai chan chang chao che chen cheng chi chong chou chu chua chuai chuan chuang chui chun "
            "chuo "
            "sha shai shan shang shao she shei shen sheng shi shou shu shua shuai shuan shuang shui shun "
            "shuo "
            "ran rang rao re ren reng ri rong rou ru rua ruan rui run ruo "
            "za zai zan zang zao ze zei zen zeng zi zong zou zu zuan zui zun zuo "
            "ca cai can cang cao ce cen ceng ci cong cou cu cuan cui cun cuo "
            "sa sai san sang sao se sen seng si song sou su suan sui sun suo "
            "m n ng hm hng";
        QSet<QString> set;
        for (const QString &s : QString::fromLatin1(all).split(u' ', Qt::SkipEmptyParts))
            set.insert(s);
        return set;
    }();
    return kSyllables.contains(letters.toString());
}

bool Pinyin::hasTone(QStringView typed)
{
    const QString decomposed = typed.trimmed().toString().normalized(QString::NormalizationForm_D);
    if (decomposed.isEmpty())
        return false;
    const char16_t last = decomposed.back().unicode();
    if (last >= u'1' && last <= u'5')
        return true;
    for (const QChar c : decomposed) {
        if (markTone(c.unicode()))
            return true;
    }
    return false;
}
