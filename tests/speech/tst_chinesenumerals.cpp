#include "speech/reading/ChineseNumerals.h"

#include <QTest>

class TestChineseNumerals : public QObject
{
    Q_OBJECT

private slots:
    void normalise_data();
    void normalise();
};

void TestChineseNumerals::normalise_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spoken");

    // Whole numbers and the 零 rules.
    QTest::newRow("0") << "0"
                       << "零";
    QTest::newRow("7") << "7"
                       << "七";
    QTest::newRow("10") << "10"
                        << "十";
    QTest::newRow("15") << "15"
                        << "十五";
    QTest::newRow("20") << "20"
                        << "二十";
    QTest::newRow("105") << "105"
                         << "一百零五";
    QTest::newRow("110") << "110"
                         << "一百一十";
    QTest::newRow("1001") << "1001"
                          << "一千零一";
    QTest::newRow("1010") << "1010"
                          << "一千零一十";
    QTest::newRow("1100") << "1100"
                          << "一千一百";
    QTest::newRow("10000") << "10000"
                           << "一万";
    QTest::newRow("10005") << "10005"
                           << "一万零五";
    QTest::newRow("10050") << "10050"
                           << "一万零五十";
    QTest::newRow("12345") << "12345"
                           << "一万二千三百四十五";
    QTest::newRow("100000") << "100000"
                            << "十万";
    QTest::newRow("100010") << "100010"
                            << "十万零一十";
    QTest::newRow("1000000") << "1000000"
                             << "一百万";
    QTest::newRow("20030000") << "20030000"
                              << "二千零三万";
    QTest::newRow("100000000") << "100000000"
                               << "一亿";
    QTest::newRow("100000001") << "100000001"
                               << "一亿零一";
    QTest::newRow("100010000") << "100010000"
                               << "一亿零一万";
    QTest::newRow("110000000") << "110000000"
                               << "一亿一千万";
    QTest::newRow("1000000000") << "1000000000"
                                << "十亿";
    QTest::newRow("10^12") << "1000000000000"
                           << "一万亿";
    QTest::newRow("10^16+5") << "10000000000000005"
                             << "一亿亿零五";
    QTest::newRow("1234567890123") << "1234567890123"
                                   << "一万二千三百四十五亿六千七百八十九万零一百二十三";

    // Decimals, signs, percentages.
    QTest::newRow("3.5") << "3.5"
                         << "三点五";
    QTest::newRow("0.05") << "0.05"
                          << "零点零五";
    QTest::newRow("12.30") << "12.30"
                           << "十二点三零";
    QTest::newRow("-5") << "-5"
                        << "负五";
    QTest::newRow("-0.5") << "-0.5"
                          << "负零点五";
    QTest::newRow("50%") << "50%"
                         << "百分之五十";
    QTest::newRow("3.5%") << "3.5%"
                          << "百分之三点五";
    QTest::newRow("-2%") << "-2%"
                         << "负百分之二";
    QTest::newRow("full-width %") << "８０％"
                                  << "百分之八十";

    // Numbers inside sentences, and what is not a number.
    QTest::newRow("price sentence") << "苹果每斤3.5元，打8折"
                                    << "苹果每斤三点五元，打八折";
    QTest::newRow("spoken price") << "1块9毛8"
                                  << "一块九毛八";
    QTest::newRow("negative in text") << "气温-5度"
                                      << "气温负五度";
    QTest::newRow("range is no sign") << "3-5天"
                                      << "三-五天";
    QTest::newRow("code is no sign") << "A-5"
                                     << "A-五";
    QTest::newRow("thousands separator") << "共10,000元"
                                         << "共一万元";
    QTest::newRow("list is no separator") << "1,2,3"
                                          << "一,二,三";
    QTest::newRow("year") << "2022年1月1日"
                          << "二零二二年一月一日";
    QTest::newRow("leading zero") << "编号007"
                                  << "编号零零七";
    QTest::newRow("full-width digits") << "１０５号"
                                       << "一百零五号";
    QTest::newRow("trailing point") << "共3."
                                    << "共三.";
    QTest::newRow("no digits") << "欢迎光临, ."
                               << "欢迎光临, .";
    QTest::newRow("empty") << ""
                           << "";
}

void TestChineseNumerals::normalise()
{
    QFETCH(QString, text);
    QFETCH(QString, spoken);
    QCOMPARE(ChineseNumerals::normalise(text), spoken);
}

QTEST_GUILESS_MAIN(TestChineseNumerals)
#include "tst_chinesenumerals.moc"
