// The Mandarin reading front end of the local voices: what the synthesiser is
// told to say for shop texts. Expected lines are toned pinyin as spoken.
#include "speech/reading/MandarinReader.h"
#include "speech/reading/Pinyin.h"
#include "speech/reading/PolyphoneModel.h"
#include "speech/reading/PronunciationList.h"
#include "speech/reading/ReadingDictionary.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

class TestReading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void numberContexts_data();
    void numberContexts();
    void polyphonesInShopSentences_data();
    void polyphonesInShopSentences();
    void contextRules_data();
    void contextRules();
    void toneSandhi_data();
    void toneSandhi();
    void pronunciationListOverridesEverything_data();
    void pronunciationListOverridesEverything();
    void pronunciationListFile();
    void synthesiserTextKeepsPausesAndLetters();
    void previewShowsToneMarks();
    void pinyinForms_data();
    void pinyinForms();
    void withoutDictionaryEveryCharacterStillReads();
    void damagedDictionaryIsRefused();
    void shopLanguage_data();
    void shopLanguage();
    void modelReadsPolyphonesByContext_data();
    void modelReadsPolyphonesByContext();
    void modelChoosesOnlyTheCharactersOwnReadings();
    void damagedModelIsRefused();
    void programReaderUsesTheModel();

private:
    ReadingDictionary m_dictionary;
    PolyphoneModel m_model;
};

void TestReading::initTestCase()
{
    const QString path = ReadingDictionary::defaultPath();
    QVERIFY2(m_dictionary.load(path),
             qPrintable("no reading dictionary at " + path + " (make deps, then build)"));
    const QString model = PolyphoneModel::defaultPath();
    QVERIFY2(m_model.load(model), qPrintable("no polyphone model at " + model + " (make deps, then build)"));
}

void TestReading::numberContexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reading");
    const struct
    {
        const char *text, *reading;
    } rows[] = {
        {"13812345678", "yao1 san1 ba1 yao1 er4 san1 si4 wu3 liu4 qi1 ba1"},
        {"热线400-123-4567", "re4 xian4 si4 ling2 ling2 yao1 er4 san1 si4 wu3 liu4 qi1"},
        {"请拨打110", "qing3 bo1 da3 yao1 yao1 ling2"},
        {"2024年12月15日", "er4 ling2 er4 si4 nian2 shi2 er4 yue4 shi2 wu3 ri4"},
        {"2026-12-15开业", "er4 ling2 er4 liu4 nian2 shi2 er4 yue4 shi2 wu3 ri4 kai1 ye4"},
        {"促销日期12/15", "cu4 xiao1 ri4 qi1 shi2 er4 yue4 shi2 wu3 ri4"},
        {"活动时间：12/24-12/26",
         "huo2 dong4 shi2 jian1 shi2 er4 yue4 er4 shi2 si4 ri4 dao4 shi2 er4 yue4 er4 shi2 liu4 ri4"},
        {"1/2", "er4 fen1 zhi1 yi1"},
        {"8:00到22:00", "ba1 dian3 dao4 er4 shi2 er4 dian3"},
        {"8:00-22:00", "ba1 dian3 dao4 er4 shi2 er4 dian3"},
        {"8:30", "ba1 dian3 ban4"},
        {"20:05", "er4 shi2 dian3 ling2 wu3 fen1"},
        {"2:00", "liang2 dian3"},
        {"3-5天", "san1 dao4 wu3 tian1"},
        {"5.50元", "wu3 kuai4 wu3 mao2"},
        {"¥3.98", "san1 kuai4 jiu3 mao2 ba1"},
        {"3.98元", "san1 kuai4 jiu3 mao2 ba1"},
        {"2.05元", "liang3 kuai4 ling2 wu3 fen1"},
        {"0.50元", "wu3 mao2"},
        {"1002块5毛", "yi4 qian1 ling2 er4 kuai4 wu3 mao2"},
        {"西瓜1块9毛8一斤", "xi1 gua1 yi2 kuai4 jiu3 mao2 ba1 yi4 jin1"},
        {"50%", "bai3 fen1 zhi1 wu3 shi2"},
        {"8.5折", "ba1 wu3 zhe2"},
        {"8折", "ba1 zhe2"},
        {"5kg", "wu3 gong1 jin1"},
        {"500g", "wu2 bai3 ke4"},
        {"250ml", "er4 bai2 wu3 shi2 hao2 sheng1"},
        {"2L", "liang3 sheng1"},
        {"30cm", "san1 shi2 li2 mi3"},
        {"25℃", "er4 shi2 wu3 du4"},
        {"第1名", "di4 yi1 ming2"},
        {"第2名", "di4 er4 ming2"},
        {"2斤", "liang3 jin1"},
        {"2个", "liang3 ge4"},
        {"12个", "shi2 er4 ge4"},
        {"1个", "yi2 ge4"},
        {"1002.5", "yi4 qian1 ling2 er4 dian2 wu3"},
        {"10,000人", "yi2 wan4 ren2"},
        {"-5度", "fu4 wu3 du4"},
        {"VIP", "V I P"},
        {"ＶＩＰ会员", "V I P hui4 yuan2"},
        {"１２个", "shi2 er4 ge4"},
        {"2月", "er4 yue4"},
    };
    for (const auto &r : rows)
        QTest::newRow(r.text) << QString::fromUtf8(r.text) << QString::fromUtf8(r.reading);
}

void TestReading::numberContexts()
{
    QFETCH(QString, text);
    QFETCH(QString, reading);
    QCOMPARE(MandarinReader(m_dictionary).pinyinLine(text), reading);
}

void TestReading::polyphonesInShopSentences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reading");
    const struct
    {
        const char *text, *reading;
    } rows[] = {
        {"今天的鸡蛋很便宜", "jin1 tian1 de5 ji1 dan4 hen3 pian2 yi5"},
        {"支持银行卡付款", "zhi1 chi2 yin2 hang2 ka3 fu4 kuan3"},
        {"店里播放着音乐", "dian4 li3 bo1 fang4 zhe5 yin1 yue4"},
        {"欢迎您的光临", "huan1 ying2 nin2 de5 guang1 lin2"},
        {"请排好队", "qing3 pai2 hao3 dui4"},
        {"还有五分钟", "hai2 you2 wu3 fen1 zhong1"},
        {"请到收银台还款", "qing3 dao4 shou1 yin2 tai2 huan2 kuan3"},
        {"买了就走", "mai3 le5 jiu4 zou3"},
        {"重新开业", "chong2 xin1 kai1 ye4"},
        {"重量不足", "zhong4 liang4 bu4 zu2"},
        {"营业时间长", "ying2 ye4 shi2 jian1 chang2"},
        {"孩子长得快", "hai2 zi5 zhang3 de5 kuai4"},
        {"为您服务", "wei4 nin2 fu2 wu4"},
    };
    for (const auto &r : rows)
        QTest::newRow(r.text) << QString::fromUtf8(r.text) << QString::fromUtf8(r.reading);
}

void TestReading::polyphonesInShopSentences()
{
    QFETCH(QString, text);
    QFETCH(QString, reading);
    QCOMPARE(MandarinReader(m_dictionary).pinyinLine(text), reading);
}

void TestReading::contextRules_data()
{
    // One row (or two, for both sides) per context rule of the polyphones.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reading");
    const struct
    {
        const char *text, *reading;
    } rows[] = {
        {"请到柜台还钱", "qing3 dao4 gui4 tai2 huan2 qian2"},
        {"春天种花", "chun1 tian1 zhong4 hua1"},
        {"孩子长大了", "hai2 zi5 zhang3 da4 le5"},
        {"我们得走了", "wo3 men5 dei2 zou3 le5"},
        {"做得很好", "zuo4 de5 hen2 hao3"},
        {"慢慢地走", "man4 man4 de5 zou3"},
        {"认真地挑选", "ren4 zhen1 de5 tiao1 xuan3"},
        {"睡着了", "shui4 zhao2 le5"},
        {"为您服务", "wei4 nin2 fu2 wu4"},
        {"被评为优秀", "bei4 ping2 wei2 you1 xiu4"},
        {"重写标签", "chong2 xie3 biao1 qian1"},
        {"大家都来", "da4 jia1 dou1 lai2"},
        {"第三行", "di4 san1 hang2"},
        {"三只鸡", "san1 zhi1 ji1"},
        {"只要五块", "zhi3 yao4 wu3 kuai4"},
        {"什锦糖果", "shi2 jin3 tang2 guo3"},
        {"率队出发", "shuai4 dui4 chu1 fa1"},
        {"西藏特产", "xi1 zang4 te4 chan3"},
        {"藏在柜子里", "cang2 zai4 gui4 zi5 li3"},
        {"量很大", "liang4 hen3 da4"},
        {"供大家选用", "gong1 da4 jia1 xuan3 yong4"},
        {"应当排队", "ying1 dang1 pai2 dui4"},
        {"曲目单", "qu3 mu4 dan1"},
        {"累计积分", "lei3 ji4 ji1 fen1"},
        {"太累了", "tai4 lei4 le5"},
        {"铺地毯", "pu1 di4 tan3"},
        {"咳嗽药", "ke2 sou5 yao4"},
    };
    for (const auto &r : rows)
        QTest::newRow(r.text) << QString::fromUtf8(r.text) << QString::fromUtf8(r.reading);
}

void TestReading::contextRules()
{
    QFETCH(QString, text);
    QFETCH(QString, reading);
    QCOMPARE(MandarinReader(m_dictionary).pinyinLine(text), reading);
}

void TestReading::toneSandhi_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reading");
    const struct
    {
        const char *text, *reading;
    } rows[] = {
        {"一斤", "yi4 jin1"},
        {"一袋", "yi2 dai4"},
        {"一样", "yi2 yang4"},
        {"一起", "yi4 qi3"},
        {"第一", "di4 yi1"},
        {"十一", "shi2 yi1"},
        {"统一价格", "tong3 yi1 jia4 ge2"},
        {"一月一日", "yi1 yue4 yi1 ri4"},
        {"看一看", "kan4 yi5 kan4"},
        {"买一送一", "mai3 yi1 song4 yi1"},
        {"不要", "bu2 yao4"},
        {"不好", "bu4 hao3"},
        {"不来", "bu4 lai2"},
        {"是不是", "shi4 bu5 shi4"},
        {"你好", "ni2 hao3"},
        {"展览馆", "zhan2 lan2 guan3"},
        {"一会儿", "yi2 hui4"},
        {"你好。你好", "ni2 hao3 ni2 hao3"},
        {"好，好", "hao3 hao3"},
    };
    for (const auto &r : rows)
        QTest::newRow(r.text) << QString::fromUtf8(r.text) << QString::fromUtf8(r.reading);
}

void TestReading::toneSandhi()
{
    QFETCH(QString, text);
    QFETCH(QString, reading);
    QCOMPARE(MandarinReader(m_dictionary).pinyinLine(text), reading);
}

void TestReading::pronunciationListOverridesEverything_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reading");
    // Over the dictionary, over a context rule, over sandhi, over a number,
    // over letters; tone marks are accepted as typed.
    QTest::newRow("dictionary") << "朝阳店"
                                << "zhao1 yang2 dian4"
                                << "欢迎光临朝阳店"
                                << "huan1 ying2 guang1 lin2 zhao1 yang2 dian4";
    QTest::newRow("polyphone") << "银行"
                               << "yin2 xing2"
                               << "银行卡"
                               << "yin2 xing2 ka3";
    QTest::newRow("sandhi kept") << "一样"
                                 << "yi1 yang4"
                                 << "一样"
                                 << "yi1 yang4";
    QTest::newRow("third tones kept") << "好友"
                                      << "hao3 you3"
                                      << "好友"
                                      << "hao3 you3";
    QTest::newRow("number") << "7-11"
                            << "qi1 shi2 yi1"
                            << "到7-11买"
                            << "dao4 qi1 shi2 yi1 mai3";
    QTest::newRow("letters") << "KTV"
                             << "kai1 ti1 wei1"
                             << "KTV欢唱"
                             << "kai1 ti1 wei1 huan1 chang4";
    QTest::newRow("tone marks") << "长乐"
                                << "zhǎng lè"
                                << "长乐超市"
                                << "zhang3 le4 chao1 shi4";
}

void TestReading::pronunciationListOverridesEverything()
{
    QFETCH(QString, word);
    QFETCH(QString, given);
    QFETCH(QString, text);
    QFETCH(QString, reading);
    MandarinReader reader(m_dictionary);
    const QString before = reader.pinyinLine(text);
    PronunciationList list;
    list.setEntries({{word, given}});
    reader.setPronunciations(list);
    QCOMPARE(reader.pinyinLine(text), reading);
    QVERIFY2(before != reading, "the row must show an override, not the usual reading");
}

void TestReading::pronunciationListFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pronunciation.xml"));
    PronunciationList list;
    QVERIFY(list.load(path)); // missing: empty
    QVERIFY(list.isEmpty());
    // Bad readings and empty words are dropped; a repeated word keeps the last reading.
    list.setEntries({{"乐购", "le4 gou4"},
                     {"", "a1"},
                     {"某店", "not pinyin!"},
                     {"乐购", "lè gòu"},
                     {"重庆", "chong2,qing4"}});
    const QList<PronunciationList::Entry> expected{{"乐购", "le4 gou4"}, {"重庆", "chong2 qing4"}};
    QCOMPARE(list.entries(), expected);
    QVERIFY(list.save(path));
    PronunciationList again;
    QVERIFY(again.load(path));
    QCOMPARE(again.entries(), expected);

    QFile broken(path);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("<pronunciation><word");
    broken.close();
    QVERIFY(!again.load(path));
}

void TestReading::synthesiserTextKeepsPausesAndLetters()
{
    MandarinReader reader(m_dictionary);
    QCOMPARE(reader.speakable(QStringLiteral("欢迎光临！今天VIP会员8折，谢谢。")),
             QStringLiteral("huan1 ying2 guang1 lin2. jin1 tian1 V I P hui4 yuan2 ba1 zhe2, xie4 xie5."));
    // English words stay words for the synthesiser.
    QCOMPARE(reader.speakable(QStringLiteral("Welcome光临")), QStringLiteral("Welcome guang1 lin2"));
    QCOMPARE(reader.speakable(QStringLiteral("，。！")), QString());
}

void TestReading::previewShowsToneMarks()
{
    MandarinReader reader(m_dictionary);
    QCOMPARE(reader.markedLine(QStringLiteral("便宜，绿色一斤")), QStringLiteral("pián yi, lǜ sè yì jīn"));
}

void TestReading::pinyinForms_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("toned");
    QTest::addColumn<QString>("marked");
    QTest::newRow("tone mark") << "pián"
                               << "pian2"
                               << "pián";
    QTest::newRow("digit") << "pian2"
                           << "pian2"
                           << "pián";
    QTest::newRow("u umlaut") << "lǜ"
                              << "lv4"
                              << "lǜ";
    QTest::newRow("cedict u:") << "lu:4"
                               << "lv4"
                               << "lǜ";
    QTest::newRow("neutral") << "de"
                             << "de5"
                             << "de";
    QTest::newRow("ou") << "gou4"
                        << "gou4"
                        << "gòu";
    QTest::newRow("iu") << "liu2"
                        << "liu2"
                        << "liú";
    QTest::newRow("upper case") << "Zhong1"
                                << "zhong1"
                                << "zhōng";
    QTest::newRow("not pinyin") << "ab1c"
                                << ""
                                << "";
    QTest::newRow("digit only") << "3"
                                << ""
                                << "";
}

void TestReading::pinyinForms()
{
    QFETCH(QString, input);
    QFETCH(QString, toned);
    QFETCH(QString, marked);
    QCOMPARE(Pinyin::normalised(input), toned);
    if (!toned.isEmpty())
        QCOMPARE(Pinyin::marked(toned), marked);
}

void TestReading::withoutDictionaryEveryCharacterStillReads()
{
    ReadingDictionary none;
    QVERIFY(!none.load(QStringLiteral("/nonexistent/reading-dict.bin")));
    MandarinReader reader(none);
    // Numbers need no dictionary.
    QCOMPARE(reader.pinyinLine(QStringLiteral("8:30")), QStringLiteral("ba1 dian3 ban4"));
    // Characters come from the fallback, and the synthesiser gets the character
    // itself when there is none.
    QCOMPARE(reader.speakable(QStringLiteral("好")), QStringLiteral("好"));
    reader.setCharacterFallback([](char32_t c) { return c == U'好' ? QStringLiteral("hao3") : QString(); });
    QCOMPARE(reader.pinyinLine(QStringLiteral("好好")), QStringLiteral("hao2 hao3"));
}

void TestReading::damagedDictionaryIsRefused()
{
    QFile good(ReadingDictionary::defaultPath());
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"empty", QByteArray()},
        {"other file", QByteArray("RIFF....WAVEfmt ").repeated(4)},
        {"cut short", bytes.left(bytes.size() / 2)},
        {"header only", bytes.left(32)},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeFile(path, c.content);
        ReadingDictionary d;
        QVERIFY2(!d.load(path), c.name);
        QVERIFY(d.isEmpty());
        std::vector<ReadingDictionary::Match> matches;
        d.matchesAt(QStringLiteral("银行"), 0, &matches);
        QVERIFY(matches.empty());
    }
    ReadingDictionary d;
    QVERIFY(d.load(ReadingDictionary::defaultPath()));
    QCOMPARE(d.readings(d.find(QStringLiteral("银行"))), QStringList({"yin2", "hang2"}));
}

void TestReading::shopLanguage_data()
{
    // Sentences of shop announcements, read by the program's way (dictionary,
    // context rules and polyphone model together). "spoken" rows are compared
    // after tone sandhi, the others in citation tones (neutral tones are part
    // of the reading).
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<bool>("spoken");
    const struct
    {
        const char *text, *reading;
        bool spoken;
    } rows[] = {
        // 2 before measure words and spans of time is 两; as a label it is 二.
        {"本店2小时内送达", "ben3 dian4 liang3 xiao3 shi2 nei4 song4 da2", false},
        {"保质期2天", "bao3 zhi4 qi1 liang3 tian1", false},
        {"2周内可以退换", "liang3 zhou1 nei4 ke3 yi3 tui4 huan4", false},
        {"每人限购2件", "mei3 ren2 xian4 gou4 liang3 jian4", false},
        {"休息2个钟头", "xiu1 xi5 liang3 ge4 zhong1 tou2", false},
        {"请到2号收银台", "qing3 dao4 er4 hao4 shou1 yin2 tai2", false},
        {"2楼是服装区", "er4 lou2 shi4 fu2 zhuang1 qu1", false},
        // 一 as a label keeps its tone; in reduplications it counts again.
        {"一层是生鲜区", "yi1 ceng2 shi4 sheng1 xian1 qu1", true},
        {"请到一号门出口", "qing3 dao4 yi1 hao4 men2 chu1 kou3", true},
        {"第一排货架", "di4 yi1 pai2 huo4 jia4", true},
        {"一楼服务台", "yi1 lou2 fu2 wu4 tai2", true},
        {"一步一步来", "yi2 bu4 yi2 bu4 lai2", true},
        {"请一个一个排队", "qing3 yi2 ge4 yi2 ge4 pai2 dui4", true},
        {"一点一点地加", "yi4 dian3 yi4 dian3 de5 jia1", true},
        {"您可以试一试", "nin2 ke2 yi3 shi4 yi5 shi4", true},
        {"好不好", "hao3 bu5 hao3", true},
        {"不见不散", "bu2 jian4 bu2 san4", true},
        // Potential complements: V不了 is liǎo.
        {"这么多吃不了", "zhe4 me5 duo1 chi1 bu4 liao3", false},
        {"今天走不了了", "jin1 tian1 zou3 bu4 liao3 le5", false},
        {"少不了您的礼品", "shao3 bu4 liao3 nin2 de5 li3 pin3", false},
        {"天太热受不了", "tian1 tai4 re4 shou4 bu4 liao3", false},
        {"看完了", "kan4 wan2 le5", false},
        // Neutral tones.
        {"早上八点开门", "zao3 shang5 ba1 dian3 kai1 men2", false},
        {"请带好您的东西", "qing3 dai4 hao3 nin2 de5 dong1 xi5", false},
        {"商场东西两侧都有出口", "shang1 chang3 dong1 xi1 liang3 ce4 dou1 you3 chu1 kou3", false},
        {"欢迎进店看看", "huan1 ying2 jin4 dian4 kan4 kan5", false},
        {"新品请您尝尝", "xin1 pin3 qing3 nin2 chang2 chang5", false},
        {"可以先试试", "ke3 yi3 xian1 shi4 shi5", false},
        // Heteronyms decided by their context.
        {"请把购物车还到门口", "qing3 ba3 gou4 wu4 che1 huan2 dao4 men2 kou3", false},
        {"请到柜台还书", "qing3 dao4 gui4 tai2 huan2 shu1", false},
        {"您得先排队", "nin2 dei3 xian1 pai2 dui4", false},
        {"卖得很快", "mai4 de5 hen3 kuai4", false},
        {"抽奖得奖品", "chou1 jiang3 de2 jiang3 pin3", false},
        {"请数一数找零", "qing3 shu3 yi5 shu3 zhao3 ling2", false},
        {"数量有限", "shu4 liang4 you3 xian4", false},
        {"店员教您使用", "dian4 yuan2 jiao1 nin2 shi3 yong4", false},
        {"教育用品", "jiao4 yu4 yong4 pin3", false},
        {"和面机特价", "huo2 mian4 ji1 te4 jia4", false},
        {"会员和家人", "hui4 yuan2 he2 jia1 ren2", false},
        {"朝阳路店", "chao2 yang2 lu4 dian4", false},
        {"大门朝南开", "da4 men2 chao2 nan2 kai1", false},
        {"朝九晚五", "zhao1 jiu3 wan3 wu3", false},
        {"睡午觉的时间", "shui4 wu3 jiao4 de5 shi2 jian1", false},
        {"觉得好就买", "jue2 de5 hao3 jiu4 mai3", false},
        {"门开着", "men2 kai1 zhe5", false},
        {"别着急", "bie2 zhao2 ji2", false},
        {"成为会员", "cheng2 wei2 hui4 yuan2", false},
        {"步行街店", "bu4 xing2 jie1 dian4", false},
        {"行李寄存处", "xing2 li5 ji4 cun2 chu4", false},
        {"店长推荐", "dian4 zhang3 tui1 jian4", false},
        {"重复购买", "chong2 fu4 gou4 mai3", false},
        {"空调开放", "kong1 tiao2 kai1 fang4", false},
        {"调货需要两天", "diao4 huo4 xu1 yao4 liang3 tian1", false},
        {"处理品五折", "chu3 li3 pin3 wu3 zhe2", false},
        {"服务处在一楼", "fu2 wu4 chu4 zai4 yi1 lou2", false},
        {"楼下有便利店", "lou2 xia4 you3 bian4 li4 dian4", false},
        {"价格便宜", "jia4 ge2 pian2 yi5", false},
    };
    for (const auto &r : rows)
        QTest::newRow(r.text) << QString::fromUtf8(r.text) << QString::fromUtf8(r.reading) << r.spoken;
}

void TestReading::shopLanguage()
{
    QFETCH(QString, text);
    QFETCH(QString, reading);
    QFETCH(bool, spoken);
    const MandarinReader reader(m_dictionary, &m_model);
    if (spoken) {
        QCOMPARE(reader.pinyinLine(text), reading);
        return;
    }
    QStringList syllables;
    for (const ReadingToken &t : reader.read(text, false)) {
        if (t.kind == ReadingToken::Kind::Syllable)
            syllables.append(t.pinyin);
    }
    QCOMPARE(syllables.join(u' '), reading);
}

void TestReading::modelReadsPolyphonesByContext_data()
{
    // The network alone, on the character marked by its position.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("reading");
    const struct
    {
        const char *text;
        int at;
        const char *reading;
    } rows[] = {
        {"步行街东口", 1, "xing2"},    {"这条裤子的长度", 5, "chang2"}, {"本店重新开业", 2, "chong2"},
        {"一条重要通知", 2, "zhong4"}, {"还有五分钟", 0, "hai2"},
    };
    for (const auto &r : rows)
        QTest::newRow(r.text) << QString::fromUtf8(r.text) << r.at << QString::fromUtf8(r.reading);
}

void TestReading::modelReadsPolyphonesByContext()
{
    QFETCH(QString, text);
    QFETCH(int, at);
    QFETCH(QString, reading);
    QString got;
    for (const PolyphoneModel::Guess &g : m_model.guess(text)) {
        if (g.at == at)
            got = g.best(m_model);
    }
    QCOMPARE(got, reading);
}

void TestReading::modelChoosesOnlyTheCharactersOwnReadings()
{
    // Two sentences, one with a character outside the basic plane (𠮷) that
    // shifts the positions of everything after it.
    const QString text = QStringLiteral("他还了书。𠮷还在银行上班，得到了长长的假期！");
    const std::vector<PolyphoneModel::Guess> guesses = m_model.guess(text);
    QVERIFY(guesses.size() >= 6);
    qsizetype last = -1;
    for (const PolyphoneModel::Guess &g : guesses) {
        QVERIFY(g.at > last);
        last = g.at;
        const char32_t c = text.mid(g.at, 2).toUcs4().value(0);
        QCOMPARE(g.character, c);
        const QStringList own = m_model.readingsOf(c);
        QVERIFY2(own.size() >= 2, qPrintable(QString::fromUcs4(&c, 1)));
        float sum = 0;
        for (const PolyphoneModel::Choice &choice : g.choices) {
            QVERIFY(own.contains(m_model.readingName(choice.reading)));
            sum += choice.probability;
        }
        QVERIFY(qAbs(sum - 1.0f) < 1e-4f);
        QCOMPARE(g.choices.size(), own.size());
    }
    // Text without a polyphone gives nothing.
    QVERIFY(m_model.guess(QStringLiteral("欢迎光临")).empty());
}

void TestReading::damagedModelIsRefused()
{
    QFile good(PolyphoneModel::defaultPath());
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    QByteArray badCandidate = bytes;
    // The first character's first candidate, pointed past the readings.
    {
        uint32_t header[8];
        std::memcpy(header, bytes.constData() + 8, sizeof header);
        const qint64 floats = qint64(header[1]) * header[2] +
                              2 * (4 * qint64(header[3]) * header[2] + 4 * qint64(header[3]) * header[3] +
                                   4 * qint64(header[3])) +
                              qint64(header[4]) * 2 * header[3] + header[4] + qint64(header[5]) * header[4] +
                              header[5];
        const qint64 candidatesAt = 48 + floats * 4 + qint64(header[6]) * 16;
        const uint16_t past = 0xFFFF;
        std::memcpy(badCandidate.data() + candidatesAt, &past, 2);
    }
    QByteArray badVersion = bytes;
    badVersion[8] = 9;
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"empty", QByteArray()},
        {"dictionary file", QByteArray("OSTRDICT").append(QByteArray(64, '\0'))},
        {"cut short", bytes.left(bytes.size() / 2)},
        {"header only", bytes.left(48)},
        {"reading out of range", badCandidate},
        {"other version", badVersion},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeFile(path, c.content);
        PolyphoneModel m;
        QVERIFY2(!m.load(path), c.name);
        QVERIFY(m.isEmpty());
        QVERIFY(m.guess(QStringLiteral("银行")).empty());
        // A reader given the refused model reads as with none.
        QCOMPARE(MandarinReader(m_dictionary, &m).pinyinLine(QStringLiteral("孩子长得快")),
                 MandarinReader(m_dictionary).pinyinLine(QStringLiteral("孩子长得快")));
    }
    PolyphoneModel m;
    QVERIFY(m.load(PolyphoneModel::defaultPath()));
    QVERIFY(m.isPolyphone(U'行'));
    QVERIFY(!m.isPolyphone(U'您'));
}

void TestReading::programReaderUsesTheModel()
{
    // The program's reader (behind ostrevan --reading, the voices and the
    // reading preview) loads the model beside the program: 夹 is read by its
    // sentence, where the dictionary alone gives its commonest reading.
    const QString text = QStringLiteral("列兵把手杖夹在腋下");
    QCOMPARE(MandarinReader(m_dictionary).markedLine(text),
             QStringLiteral("liè bīng bá shǒu zhàng jiá zài yè xià"));
    QCOMPARE(MandarinReader::shared().markedLine(text),
             QStringLiteral("liè bīng bá shǒu zhàng jiā zài yè xià"));
    QVERIFY(PolyphoneModel::sharedLoadMilliseconds() >= 0);
}

QTEST_GUILESS_MAIN(TestReading)
#include "tst_reading.moc"
