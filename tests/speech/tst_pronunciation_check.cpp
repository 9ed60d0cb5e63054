// The rules a line of the pronunciation list must pass, in the dialog and in
// the file alike: real syllables with their tones, as many as the word has
// characters.
#include "speech/ReadingPreview.h"
#include "speech/engine/MspErrors.h"
#include "speech/reading/Pinyin.h"
#include "speech/reading/PronunciationList.h"
#include "support/TestLocations.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

class PronunciationCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void aFileIsHeldToTheSameRules();
    void syllableTable();
    void previewSpeaksTheSyllablesAsTyped();
    void previewReportsTheEndOfTheLatestOnly();
};

void PronunciationCheckTest::lines_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("problem"); // empty: accepted

    QTest::newRow("toned digits") << "乐购"
                                  << "le4 gou4"
                                  << "";
    QTest::newRow("tone marks") << "长乐"
                                << "zhǎng lè"
                                << "";
    QTest::newRow("neutral tone as 5") << "东西"
                                       << "dong1 xi5"
                                       << "";
    QTest::newRow("ü as v") << "绿化"
                            << "lv4 hua4"
                            << "";
    QTest::newRow("üe as ve") << "略"
                              << "lve4"
                              << "";
    QTest::newRow("commas between") << "重庆"
                                    << "chong2,qing4"
                                    << "";
    QTest::newRow("letters may take more syllables") << "ATM"
                                                     << "ei1 ti1 ai1 mu5"
                                                     << "";
    QTest::newRow("digits and a dash") << "7-11"
                                       << "qi1 shi2 yi1"
                                       << "";

    QTest::newRow("a syllable short") << "好邻居"
                                      << "hao3 lin2"
                                      << "“好邻居”有3个字，读音却有2个音节";
    QTest::newRow("a syllable too many") << "乐购"
                                         << "le4 gou4 gou4"
                                         << "“乐购”有2个字，读音却有3个音节";
    QTest::newRow("no tones") << "好邻居"
                              << "hao lin ju"
                              << "“hao”没有写声调（1–5，轻声写5）";
    QTest::newRow("one tone missing") << "好邻居"
                                      << "hao3 lin2 ju"
                                      << "“ju”没有写声调（1–5，轻声写5）";
    QTest::newRow("no syllable") << "某店"
                                 << "xyz3"
                                 << "“xyz3”不是拼音音节";
    QTest::newRow("tone 6") << "某"
                            << "mou6"
                            << "“mou6”不是拼音音节";
    QTest::newRow("u for ü after l") << "略"
                                     << "lue4"
                                     << "“lue4”不是拼音音节";
    QTest::newRow("Chinese as reading") << "乐购"
                                        << "乐购"
                                        << "“乐购”不是拼音音节";
    QTest::newRow("empty reading") << "乐购"
                                   << "  "
                                   << "没有写读音";
    QTest::newRow("empty word") << ""
                                << "le4"
                                << "没有写词语";
    QTest::newRow("mixed word short of its characters") << "KTV欢唱"
                                                        << "huan1"
                                                        << "“KTV欢唱”有2个汉字，读音却只有1个音节";
}

void PronunciationCheckTest::lines()
{
    QFETCH(QString, word);
    QFETCH(QString, reading);
    QFETCH(QString, problem);
    QCOMPARE(PronunciationList::problem(word, reading), problem);
}

void PronunciationCheckTest::aFileIsHeldToTheSameRules()
{
    PronunciationList list;
    list.setEntries(
        {{"好邻居", "hao3 lin2"}, {"好邻居", "hao lin ju"}, {"某店", "xyz3"}, {"乐购", "le4 gou4"}});
    QCOMPARE(list.entries(), (QList<PronunciationList::Entry>{{"乐购", "le4 gou4"}}));
}

void PronunciationCheckTest::syllableTable()
{
    for (const char *yes :
         {"a", "zhuang", "shei", "lve", "nv", "yue", "jiong", "er", "ng", "hm", "rua", "dia"})
        QVERIFY2(Pinyin::isSyllable(QString::fromLatin1(yes)), yes);
    for (const char *no : {"", "xyz", "lue", "jv", "qv", "bv", "zhiang", "fi", "gi", "biang", "v"})
        QVERIFY2(!Pinyin::isSyllable(QString::fromLatin1(no)), no);
}

void PronunciationCheckTest::previewSpeaksTheSyllablesAsTyped()
{
    std::vector<int16_t> first, third;
    QCOMPARE(ReadingPreview::synthesise({"ma1"}, &first), MSP_SUCCESS);
    QCOMPARE(ReadingPreview::synthesise({"ma3"}, &third), MSP_SUCCESS);
    QVERIFY(first.size() > 1600); // more than 0.1 s of sound
    QVERIFY(third.size() > 1600);
    // The tone typed is the tone heard.
    QVERIFY(first != third);
}

void PronunciationCheckTest::previewReportsTheEndOfTheLatestOnly()
{
    TestLocations where;
    ReadingPreview preview;
    QSignalSpy finished(&preview, &ReadingPreview::finished);
    QVERIFY(preview.speak({"ma1", "ma2", "ma3", "ma4"}));
    // A new preview cuts (or follows) the first: only its own end is reported.
    QVERIFY(preview.speak({"ma3"}));
    QVERIFY(finished.wait(10000));
    QVERIFY(!preview.isSpeaking());
    // Whatever the first preview left behind has been delivered by now.
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
}

QTEST_GUILESS_MAIN(PronunciationCheckTest)
#include "tst_pronunciation_check.moc"
