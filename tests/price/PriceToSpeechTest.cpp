/*
 * Checks PriceToSpeech, which turns a price string into its spoken Chinese form, as a data-driven
 * QtTest: spokenForm_data lists each input with the text expected for it, and spokenForm runs once
 * per row and compares the two.
 */
#include "modes/price/PriceToSpeech.h"

#include <QtTest>

class PriceToSpeechTest : public QObject
{
    Q_OBJECT

private slots:
    void spokenForm_data();
    void spokenForm();
};

void PriceToSpeechTest::spokenForm_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("spoken");

    // Prices as the editor stores them.
    QTest::newRow("1.98") << "1.98" << QStringLiteral("1块9毛8");
    // 两 replaces the integer part only when that part is exactly "2"; the 20.00 and 1.22 rows
    // below keep the digit 2.
    QTest::newRow("2.48") << "2.48" << QStringLiteral("两块4毛8");
    QTest::newRow("2.00") << "2.00" << QStringLiteral("两块");
    QTest::newRow("2 without point") << "2" << QStringLiteral("两块");
    QTest::newRow("2.5") << "2.5" << QStringLiteral("两块5毛");
    QTest::newRow("12.00") << "12.00" << QStringLiteral("12块");
    QTest::newRow("22.50") << "22.50" << QStringLiteral("22块5毛");
    QTest::newRow("1.90") << "1.90" << QStringLiteral("1块9毛");
    // A zero tenths digit followed by a nonzero hundredths digit is spoken as 零 plus the 分 digit.
    QTest::newRow("10.05") << "10.05" << QStringLiteral("10块零5分");
    QTest::newRow("2.05") << "2.05" << QStringLiteral("两块零5分");
    // A zero integer part drops the 块 part entirely.
    QTest::newRow("0.98") << "0.98" << QStringLiteral("9毛8");
    QTest::newRow("0.50") << "0.50" << QStringLiteral("5毛");
    QTest::newRow("0.05") << "0.05" << QStringLiteral("5分");
    // When nothing but zeros is left, the expected result is an empty QString.
    QTest::newRow("0.00") << "0.00" << QString();
    QTest::newRow("0") << "0" << QString();
    QTest::newRow("5. empty fraction") << "5." << QStringLiteral("5块");
    QTest::newRow("7.0") << "7.0" << QStringLiteral("7块");
    QTest::newRow("7.00") << "7.00" << QStringLiteral("7块");
    QTest::newRow("20.00 two stays a digit") << "20.00" << QStringLiteral("20块");
    QTest::newRow("1.22 fraction two stays a digit") << "1.22" << QStringLiteral("1块2毛2");

    // Prices loaded from a file, spoken as they stand.
    QTest::newRow("3.456") << "3.456" << QStringLiteral("3块4毛5");
    // Input that is not a well-formed number is not rejected: an empty integer part still gets 块,
    // and non-digit characters pass through where digits would be.
    QTest::newRow(".5") << ".5" << QStringLiteral("块5毛");
    QTest::newRow("abc") << "abc" << QStringLiteral("abc块");
    QTest::newRow("1.a") << "1.a" << QStringLiteral("1块a毛");
    // Only the text before the first point and the first part after it are used.
    QTest::newRow("1.2.3 later parts ignored") << "1.2.3" << QStringLiteral("1块2毛");
}

void PriceToSpeechTest::spokenForm()
{
    QFETCH(QString, price);
    QFETCH(QString, spoken);
    QCOMPARE(PriceToSpeech(price), spoken);
}

QTEST_GUILESS_MAIN(PriceToSpeechTest)
#include "PriceToSpeechTest.moc"
