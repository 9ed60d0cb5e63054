// The widget-free rules of price mode: price.xml, the price editor's
// normalisation, the unit entries, the spoken sentence, the index range and
// the column widths.
#include "core/IndexCounter.h"
#include "core/Mode.h"
#include "modes/price/PriceColumnFit.h"
#include "modes/price/PriceEditRules.h"
#include "modes/price/PriceFile.h"
#include "modes/price/PriceSentence.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
} // namespace

class PriceRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void defaultFileIsTheSixLines();
    void emptyTableIsOneTag();
    void rowsWithoutContentAreNotWritten();
    void roundTripKeepsOrderKindsAndText();
    void readsAnyElementNames();
    void recycleAttribute_data();
    void recycleAttribute();
    void unreadableFiles_data();
    void unreadableFiles();
    void tickAttribute_data();
    void tickAttribute();

    void normalisePrice_data();
    void normalisePrice();
    void unitEntries();

    void sentence_data();
    void sentence();

    void indexesStayInTheModesRange_data();
    void indexesStayInTheModesRange();

    void columnWidths_data();
    void columnWidths();
};

// Only an unticked row carries the attribute, so files of ticked rows stay as
// older versions wrote and read them; only "false" unticks when reading.
void PriceRulesTest::tickAttribute_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("checked");
    QTest::newRow("none") << QByteArray(R"(<record name="a" price="1.00" unit=""/>)") << true;
    QTest::newRow("false") << QByteArray(R"(<record name="a" price="1.00" unit="" checked="false"/>)")
                           << false;
    QTest::newRow("FALSE") << QByteArray(R"(<record name="a" price="1.00" unit="" checked="FALSE"/>)")
                           << false;
    QTest::newRow("true") << QByteArray(R"(<record name="a" price="1.00" unit="" checked="true"/>)") << true;
    QTest::newRow("other") << QByteArray(R"(<record name="a" price="1.00" unit="" checked="0"/>)") << true;
    QTest::newRow("text row") << QByteArray(R"(<record text="hi" checked="false"/>)") << false;
}

void PriceRulesTest::tickAttribute()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, checked);
    QTemporaryDir dir;
    const QString path = dir.filePath("price.xml");
    writeFile(path, "<PriceRecords recycle=\"true\">" + record + "</PriceRecords>");
    const PriceFile::Content content = PriceFile::read(path);
    QCOMPARE(content.records.size(), 1);
    QCOMPARE(content.records.at(0).checked, checked);

    // Written back, the row says "false" exactly when unticked.
    const QByteArray again = PriceFile::serialize(content.records, true);
    QCOMPARE(again.contains("checked=\"false\""), !checked);
    QCOMPARE(again.count("checked"), checked ? 0 : 1);
}

void PriceRulesTest::defaultFileIsTheSixLines()
{
    const QByteArray expected =
        QStringLiteral("<PriceRecords recycle=\"true\">\n"
                       "    <record text=\"欢迎光临，本店周年庆特大优惠，优惠信息如下\"/>\n"
                       "    <record name=\"西瓜\" price=\"1.98\" unit=\"一斤\"/>\n"
                       "    <record name=\"哈密瓜\" price=\"2.48\" unit=\"一斤\"/>\n"
                       "    <record text=\"延时5秒\"/>\n"
                       "</PriceRecords>\n")
            .toUtf8();
    QCOMPARE(PriceFile::serialize(PriceFile::defaultRecords(), true), expected);
}

void PriceRulesTest::emptyTableIsOneTag()
{
    QCOMPARE(PriceFile::serialize({}, false), QByteArray("<PriceRecords recycle=\"false\"/>\n"));
}

void PriceRulesTest::rowsWithoutContentAreNotWritten()
{
    const QList<PriceRecord> rows = {
        PriceRecord::goods(QStringLiteral("苹果"), QString(), QStringLiteral("一斤")),
        PriceRecord::textRow(QStringLiteral(" \t \n")),
        PriceRecord::textRow(QStringLiteral("  欢迎  ")),
        PriceRecord::goods(QString(), QStringLiteral("3.00"), QString()),
    };
    const QByteArray expected = QStringLiteral("<PriceRecords recycle=\"true\">\n"
                                               "    <record text=\"欢迎\"/>\n"
                                               "    <record name=\"\" price=\"3.00\" unit=\"\"/>\n"
                                               "</PriceRecords>\n")
                                    .toUtf8();
    QCOMPARE(PriceFile::serialize(rows, true), expected);
}

void PriceRulesTest::roundTripKeepsOrderKindsAndText()
{
    TestLocations where;
    const QList<PriceRecord> rows = {
        PriceRecord::goods(QStringLiteral("\"特价\" <鸡蛋> & 鸭蛋"), QStringLiteral("12.5"),
                           QStringLiteral("一打")),
        PriceRecord::textRow(QStringLiteral("延时2分")),
        PriceRecord::textRow(QStringLiteral("今日 'A&B' 特惠")),
        PriceRecord::goods(QStringLiteral("西瓜"), QStringLiteral("abc"), QString()),
    };
    const QString path = where.dataDir() + "/price.xml";
    writeFile(path, PriceFile::serialize(rows, false));

    const PriceFile::Content back = PriceFile::read(path);
    QCOMPARE(back.status, PriceFile::Status::Ok);
    QVERIFY(!back.recycleOn);
    QCOMPARE(back.records, rows);
}

void PriceRulesTest::readsAnyElementNames()
{
    TestLocations where;
    const QString path = where.dataDir() + "/other.xml";
    writeFile(path, QStringLiteral("<!-- a plan -->\n"
                                   "<Liste>\n"
                                   "  <Zeile text=\"早上好\" name=\"ignored\"/>\n"
                                   "  <x name=\"梨\" price=\"3\"/>\n"
                                   "  <y/>\n"
                                   "</Liste>\n"
                                   "<Second><z text=\"never read\"/></Second>\n")
                        .toUtf8());
    const PriceFile::Content content = PriceFile::read(path);
    QCOMPARE(content.status, PriceFile::Status::Ok);
    const QList<PriceRecord> expected = {
        PriceRecord::textRow(QStringLiteral("早上好")),
        PriceRecord::goods(QStringLiteral("梨"), QStringLiteral("3"), QString()),
        PriceRecord::goods(QString(), QString(), QString()),
    };
    QCOMPARE(content.records, expected);
}

void PriceRulesTest::recycleAttribute_data()
{
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<bool>("on");
    QTest::newRow("true") << QByteArray("<r recycle=\"true\"/>") << true;
    QTest::newRow("TRUE") << QByteArray("<r recycle=\"TRUE\"/>") << true;
    QTest::newRow("True") << QByteArray("<r recycle=\"True\"/>") << true;
    QTest::newRow("false") << QByteArray("<r recycle=\"false\"/>") << false;
    QTest::newRow("empty") << QByteArray("<r recycle=\"\"/>") << false;
    QTest::newRow("yes") << QByteArray("<r recycle=\"yes\"/>") << false;
    QTest::newRow(" true with blank") << QByteArray("<r recycle=\" true\"/>") << false;
    QTest::newRow("missing") << QByteArray("<r/>") << false;
}

void PriceRulesTest::recycleAttribute()
{
    QFETCH(QByteArray, root);
    QFETCH(bool, on);
    TestLocations where;
    const QString path = where.dataDir() + "/price.xml";
    writeFile(path, root);
    const PriceFile::Content content = PriceFile::read(path);
    QCOMPARE(content.status, PriceFile::Status::Ok);
    QCOMPARE(content.recycleOn, on);
    QVERIFY(content.records.isEmpty());
}

void PriceRulesTest::unreadableFiles_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PriceFile::Status>("status");
    QTest::newRow("missing") << false << QByteArray() << PriceFile::Status::OpenFailed;
    QTest::newRow("broken") << true << QByteArray("<PriceRecords><record text=\"a\">")
                            << PriceFile::Status::ParseFailed;
    QTest::newRow("not xml") << true << QByteArray("西瓜 1.98") << PriceFile::Status::ParseFailed;
    QTest::newRow("empty file") << true << QByteArray() << PriceFile::Status::NoRoot;
    QTest::newRow("comment only") << true << QByteArray("<!-- nothing -->\n") << PriceFile::Status::NoRoot;
}

void PriceRulesTest::unreadableFiles()
{
    QFETCH(bool, create);
    QFETCH(QByteArray, bytes);
    QFETCH(PriceFile::Status, status);
    TestLocations where;
    const QString path = where.dataDir() + "/price.xml";
    if (create)
        writeFile(path, bytes);
    const PriceFile::Content content = PriceFile::read(path);
    QCOMPARE(content.status, status);
    QVERIFY(content.records.isEmpty());
    QVERIFY(!content.recycleOn);
}

void PriceRulesTest::normalisePrice_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("integer") << "5"
                             << "5.00";
    QTest::newRow("leading point") << ".5"
                                   << "0.5";
    QTest::newRow("leading zeros") << "007.5"
                                   << "7.5";
    QTest::newRow("trailing point stays") << "5."
                                          << "5.";
    QTest::newRow("two fraction digits") << "12.50"
                                         << "12.50";
    QTest::newRow("ceiling") << "9999999"
                             << "9999999.00";
    QTest::newRow("zero") << "0"
                          << "0.00";
    QTest::newRow("left empty") << ""
                                << "0.00";
    QTest::newRow("text from a file") << "abc"
                                      << "0.00";
    QTest::newRow("later parts dropped") << "1.2.3"
                                         << "1.2";
}

void PriceRulesTest::normalisePrice()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(PriceEditRules::normalisePrice(typed), stored);
}

void PriceRulesTest::unitEntries()
{
    const QStringList presets = {QString(),
                                 QStringLiteral("一斤"),
                                 QStringLiteral("一两"),
                                 QStringLiteral("一个"),
                                 QStringLiteral("一打"),
                                 QStringLiteral("半打"),
                                 QStringLiteral("三斤"),
                                 QStringLiteral("三个"),
                                 QStringLiteral("一袋"),
                                 QStringLiteral("一盒"),
                                 QStringLiteral("一瓶"),
                                 QStringLiteral("一箱"),
                                 QStringLiteral("一包"),
                                 QStringLiteral("公斤")};
    QCOMPARE(PriceEditRules::unitPresets(), presets);
    QCOMPARE(PriceEditRules::unitEntries(QString()), presets);
    QCOMPARE(PriceEditRules::unitEntries(QString("")), presets);
    QCOMPARE(PriceEditRules::unitEntries(QStringLiteral("半打")), presets);
    QCOMPARE(PriceEditRules::unitEntries(QStringLiteral("一箱")), presets);
    QCOMPARE(PriceEditRules::unitEntries(QStringLiteral("一捆")),
             presets + QStringList{QStringLiteral("一捆")});
}

void PriceRulesTest::sentence_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("content");
    QTest::newRow("goods") << PriceSentence::goods(QStringLiteral("西瓜"), "1.98", QStringLiteral("一斤"))
                           << 0 << QStringLiteral("西瓜1块9毛8一斤");
    QTest::newRow("goods two") << PriceSentence::goods(QStringLiteral("哈密瓜"), "2.48",
                                                       QStringLiteral("一斤"))
                               << 0 << QStringLiteral("哈密瓜两块4毛8一斤");
    QTest::newRow("free price") << PriceSentence::goods(QStringLiteral("赠品"), "0.00",
                                                        QStringLiteral("一个"))
                                << 0 << QStringLiteral("赠品一个");
    QTest::newRow("seconds") << QStringLiteral("延时5秒") << 1 << "5000";
    QTest::newRow("minutes") << QStringLiteral("延时2分") << 1 << "120000";
    QTest::newRow("text") << QStringLiteral("欢迎光临") << 0 << QStringLiteral("欢迎光临");
    QTest::newRow("goods row that reads as a pause")
        << PriceSentence::goods(QStringLiteral("延时3"), "0", QStringLiteral("秒")) << 1 << "3000";
}

void PriceRulesTest::sentence()
{
    QFETCH(QString, sentence);
    QFETCH(int, type);
    QFETCH(QString, content);
    const PriceSentence::Item item = PriceSentence::item(sentence);
    QCOMPARE(item.type, type);
    QCOMPARE(item.content, content);
    QCOMPARE(item.lowersMusic(), type == 0);
}

void PriceRulesTest::indexesStayInTheModesRange_data()
{
    QTest::addColumn<int>("base");
    QTest::newRow("price") << 0x01000000;
    QTest::newRow("text") << 0;
}

void PriceRulesTest::indexesStayInTheModesRange()
{
    QFETCH(int, base);
    IndexCounter counter(base, Modes::kIndexRange);
    QCOMPARE(counter.take(), base);
    QCOMPARE(counter.take(), base + 1);
    // Run up to the last index of the range.
    while (counter.peek() != base + 0x00FFFFFF) {
        const int index = counter.take();
        QVERIFY2(index >= base && index < base + 0x00FFFFFF, qPrintable(QString::number(index, 16)));
    }
    QCOMPARE(counter.take(), base + 0x00FFFFFF);
    QCOMPARE(counter.take(), base);
    QCOMPARE(counter.take(), base + 1);
}

void PriceRulesTest::columnWidths_data()
{
    QTest::addColumn<QList<int>>("in");  // W, last W, name, price, unit, row header, min section
    QTest::addColumn<QList<int>>("out"); // name, price, unit
    QTest::newRow("first layout clamps to the maxima")
        << QList<int>{500, 100, 100, 100, 100, 20, 30} << QList<int>{500 - 20 - 16 - 90 - 70 - 5, 90, 70};
    QTest::newRow("growth shared by width")
        << QList<int>{600, 500, 300, 70, 60, 20, 30} << QList<int>{600 - 20 - 16 - 86 - 70 - 5, 86, 70};
    QTest::newRow("shrinking with a wide name keeps price and unit")
        << QList<int>{450, 600, 400, 80, 60, 20, 30} << QList<int>{450 - 20 - 16 - 80 - 60 - 5, 80, 60};
    QTest::newRow("shrinking with a narrow name clamps to the minima")
        << QList<int>{200, 400, 120, 70, 55, 20, 30} << QList<int>{200 - 20 - 16 - 60 - 50 - 5, 60, 50};
    QTest::newRow("no widths yet") << QList<int>{400, 0, 0, 0, 0, 0, 30}
                                   << QList<int>{400 - 16 - 60 - 50 - 5, 60, 50};
    QTest::newRow("too narrow for the name")
        << QList<int>{100, 90, 10, 70, 60, 20, 30} << QList<int>{30, 75, 64};
}

void PriceRulesTest::columnWidths()
{
    QFETCH(QList<int>, in);
    QFETCH(QList<int>, out);
    PriceColumnFit::Input input;
    input.tableWidth = in[0];
    input.lastTableWidth = in[1];
    input.name = in[2];
    input.price = in[3];
    input.unit = in[4];
    input.verticalHeader = in[5];
    input.minimumSection = in[6];
    const PriceColumnFit::Widths w = PriceColumnFit::fit(input);
    QCOMPARE(w.check, 16);
    QCOMPARE((QList<int>{w.name, w.price, w.unit}), out);
}

QTEST_GUILESS_MAIN(PriceRulesTest)
#include "PriceRulesTest.moc"
