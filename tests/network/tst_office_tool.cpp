// ostrevan-hq, the head office's tool: its command line, its status table,
// and the real program run against a real mosquitto and a shop in a process
// of its own, which it sends a list and an announcement and sees go offline.
#include "HqCommand.h"
#include "StandingShop.h"
#include "StatusTable.h"
#include "TestBroker.h"

#include "app/PushedList.h"
#include "modes/price/PriceFile.h"
#include "support/TestFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString out, err;
};

Run runTool(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral(OSTREVAN_HQ_PATH), arguments);
    Run r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class OfficeToolTest : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void statusTable();
    void sendsAndSeesAShop();
    void refusesWhatShopsWouldRefuse();
};

void OfficeToolTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("kind"); // -1: refused
    QTest::addColumn<QString>("store");
    QTest::addColumn<int>("repeat");

    using K = HqCommand::Kind;
    QTest::newRow("push to all") << QStringList{"push", "price", "weekend.xml"} << int(K::Push) << "" << 1;
    QTest::newRow("push to one") << QStringList{"push", "timer", "t.xml", "--store", "上海07"} << int(K::Push)
                                 << "上海07" << 1;
    QTest::newRow("store first") << QStringList{"--store", "s1", "push", "text", "a.xml"} << int(K::Push)
                                 << "s1" << 1;
    QTest::newRow("clear") << QStringList{"clear", "price", "--store", "s1"} << int(K::Clear) << "s1" << 1;
    QTest::newRow("announce") << QStringList{"announce", "会员日提醒"} << int(K::Announce) << "" << 1;
    QTest::newRow("announce twice to one")
        << QStringList{"announce", "寻人", "--repeat", "2", "--store", "s1"} << int(K::Announce) << "s1" << 2;
    QTest::newRow("status") << QStringList{"status", "--config", "x.ini"} << int(K::Status) << "" << 1;
    QTest::newRow("help") << QStringList{"--help"} << int(K::Help) << "" << 1;
    QTest::newRow("unknown mode") << QStringList{"push", "music", "a.xml"} << -1 << "" << 1;
    QTest::newRow("push without file") << QStringList{"push", "price"} << -1 << "" << 1;
    QTest::newRow("repeat 0") << QStringList{"announce", "x", "--repeat", "0"} << -1 << "" << 1;
    QTest::newRow("repeat 11") << QStringList{"announce", "x", "--repeat", "11"} << -1 << "" << 1;
    QTest::newRow("repeat on push") << QStringList{"push", "price", "a.xml", "--repeat", "2"} << -1 << ""
                                    << 1;
    QTest::newRow("blank announcement") << QStringList{"announce", "  "} << -1 << "" << 1;
    QTest::newRow("store with slash") << QStringList{"announce", "x", "--store", "a/b"} << -1 << "" << 1;
    QTest::newRow("store on status") << QStringList{"status", "--store", "s1"} << -1 << "" << 1;
    QTest::newRow("option without value") << QStringList{"announce", "x", "--store"} << -1 << "" << 1;
    QTest::newRow("unknown option") << QStringList{"status", "--force"} << -1 << "" << 1;
    QTest::newRow("nothing") << QStringList{} << -1 << "" << 1;
}

void OfficeToolTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, kind);
    QFETCH(QString, store);
    QFETCH(int, repeat);
    const HqCommand c = HqCommand::parse(arguments);
    QCOMPARE(c.error.isEmpty(), kind >= 0);
    if (kind < 0)
        return;
    QCOMPARE(int(c.kind), kind);
    QCOMPARE(c.store, store);
    QCOMPARE(c.repeat, repeat);
}

void OfficeToolTest::statusTable()
{
    const QDateTime now(QDate(2026, 5, 1), QTime(9, 30, 0));
    QMap<QString, ChainMessages::Status> statuses;
    ChainMessages::Status online;
    online.online = true;
    online.playing = {"price"};
    online.timetableOn = true;
    statuses[QStringLiteral("上海07")] = online;
    ChainMessages::Status gone; // the last will: nothing but "online": false
    statuses[QStringLiteral("b2")] = gone;
    ChainMessages::Status closed;
    closed.lastError = QStringLiteral("text list refused: no rows");
    closed.time = QDateTime(QDate(2026, 4, 30), QTime(22, 1, 5));
    statuses[QStringLiteral("a1")] = closed;

    const QStringList lines = StatusTable::format(statuses, now).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith("STORE"));
    QCOMPARE(lines[1].split(' ', Qt::SkipEmptyParts),
             (QStringList{"a1", "no", "-", "-", "text", "list", "refused:", "no", "rows", "2026-04-30",
                          "22:01:05"}));
    QCOMPARE(lines[2].split(' ', Qt::SkipEmptyParts), (QStringList{"b2", "no", "-", "-", "-", "-"}));
    QCOMPARE(lines[3].split(' ', Qt::SkipEmptyParts),
             (QStringList{"上海07", "yes", "price", "on", "-", "2026-05-01", "09:30:00"}));
    // Columns line up on a terminal, where a Chinese character is two wide.
    const int online0 = StatusTable::width(lines[0].left(lines[0].indexOf("ONLINE")));
    for (const QString &line : lines.mid(1)) {
        const qsizetype at = line.indexOf(QRegularExpression(" (yes|no) "));
        QCOMPARE(StatusTable::width(line.left(at + 1)), online0);
    }

    // Any shop account can write its status: its texts must not act on the
    // office's terminal nor add rows of their own.
    ChainMessages::Status hostile;
    hostile.online = true;
    hostile.playing = {QStringLiteral("price\x1b[2J")};
    hostile.lastError = QStringLiteral("x\r\nfake01  yes  price  on  -\x1b]0;owned\x07\u009b31m\u202e");
    statuses.clear();
    statuses[QStringLiteral("evil\x1b[H\x7f")] = hostile;
    const QString table = StatusTable::format(statuses, now);
    QCOMPARE(table.count('\n'), 2);
    QVERIFY(table.endsWith('\n'));
    for (const QChar c : table.chopped(1)) {
        if (c != u'\n')
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7F &&
                         !(c.unicode() >= 0x80 && c.unicode() <= 0x9F) && c.unicode() != 0x202E,
                     qPrintable(QString::number(c.unicode(), 16)));
    }
    const QString row = table.split('\n').at(1);
    QVERIFY2(row.startsWith(QStringLiteral("evil\\x1b[H\\x7f  ")), qPrintable(row));
    QVERIFY2(row.contains(QStringLiteral("price\\x1b[2J")), qPrintable(row));
    QVERIFY2(
        row.contains(QStringLiteral("x\\r\\nfake01  yes  price  on  -\\x1b]0;owned\\x07\\u009b31m\\u202e")),
        qPrintable(row));
}

void OfficeToolTest::sendsAndSeesAShop()
{
    TestBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    QTemporaryDir dir;
    const QString ini = dir.filePath("office.ini");
    writeFile(ini, QStringLiteral("[mqtt]\nUrl=%1\nUsername=%2\nPassword=%3\nChain=east\n")
                       .arg(broker.url(), TestBroker::kOfficeUser, TestBroker::kOfficePassword)
                       .toUtf8());
    QDir(dir.path()).mkpath("shop");
    QProcess shop;
    shop.start(QCoreApplication::applicationFilePath(),
               {StandingShop::kOption, broker.url(), "east", "s07", dir.filePath("shop")});
    QVERIFY(QTest::qWaitFor([&] { return shop.readAllStandardOutput().contains("online"); }, 20000));

    // A list for all shops.
    const QByteArray weekend = PriceFile::serialize(
        {PriceRecord::goods(QStringLiteral("西瓜"), "1.98", QStringLiteral("一斤"))}, true);
    writeFile(dir.filePath("weekend.xml"), weekend);
    Run r = runTool({"--config", ini, "push", "price", dir.filePath("weekend.xml")});
    QCOMPARE(r.exitCode, 0);
    const QString kept = dir.filePath("shop/Chain/price.xml");
    QVERIFY(QTest::qWaitFor([&] { return readFile(kept) == weekend; }, 20000));

    // An announcement for this shop, twice.
    r = runTool({"--config", ini, "announce", "会员日提醒", "--store", "s07", "--repeat", "2"});
    QCOMPARE(r.exitCode, 0);
    QByteArray said;
    QVERIFY(QTest::qWaitFor(
        [&] {
            said += shop.readAllStandardOutput();
            return said.contains("announce");
        },
        20000));
    QCOMPARE(QString::fromUtf8(said).trimmed(), QStringLiteral("announce 2 会员日提醒"));

    // Online, then offline once killed.
    r = runTool({"--config", ini, "status"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(QRegularExpression("\\ns07 +yes +price,timer +on ").match(r.out).hasMatch(), qPrintable(r.out));
    shop.kill();
    shop.waitForFinished();
    QVERIFY(QTest::qWaitFor(
        [&] {
            r = runTool({"--config", ini, "status"});
            return QRegularExpression("\\ns07 +no ").match(r.out).hasMatch();
        },
        20000));
}

void OfficeToolTest::refusesWhatShopsWouldRefuse()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("plain.ini"),
              "[mqtt]\nUrl=mqtt://192.168.1.10\nUsername=o\nPassword=p\nChain=east\n");
    writeFile(dir.filePath("ok.ini"), "[mqtt]\nUrl=mqtt://127.0.0.1:1\nUsername=o\nPassword=p\nChain=east\n");
    writeFile(dir.filePath("texts.xml"), "<records>\n    <record>欢迎光临</record>\n</records>\n");

    struct Case
    {
        QStringList arguments;
        int exitCode;
        QString says;
    };
    const Case cases[] = {
        {{"--config", dir.filePath("plain.ini"), "status"}, 2, "mqtts://"},
        {{"--config", dir.filePath("none.ini"), "status"}, 2, "no broker set"},
        {{"--config", dir.filePath("ok.ini"), "push", "price", dir.filePath("texts.xml")},
         4,
         "is not a price list"},
        {{"--config", dir.filePath("ok.ini"), "push", "price", dir.filePath("missing.xml")},
         1,
         "cannot read"},
        {{"--config", dir.filePath("ok.ini"), "announce"}, 1, "usage:"},
        // Read no further than one byte past the limit, and refused.
        {{"--config", dir.filePath("ok.ini"), "push", "text", "/dev/zero"}, 4, "larger than 1048576 bytes"},
        {{"--config", "/dev/zero", "status"}, 2, "larger than 65536 bytes"},
        // Values the shop's editors would not take.
        {{"--config", dir.filePath("ok.ini"), "push", "price", dir.filePath("inf.xml")},
         4,
         "row 1 (西瓜) has a price the price editor does not take: \"inf\""},
        {{"--config", dir.filePath("ok.ini"), "push", "timer", dir.filePath("tasks.xml")},
         4,
         "task 1 (开门) plays outside 1 to 9999 times"},
    };
    writeFile(dir.filePath("inf.xml"),
              "<PriceRecords>\n    <record name=\"西瓜\" price=\"inf\" unit=\"一斤\"/>\n</PriceRecords>\n");
    writeFile(dir.filePath("tasks.xml"),
              "<TimerRecords>\n    <record title=\"开门\" start=\"08:00\" end=\"2147483647s\">早</record>\n"
              "</TimerRecords>\n");
    for (const Case &c : cases) {
        const Run r = runTool(c.arguments);
        QCOMPARE(r.exitCode, c.exitCode);
        QVERIFY2(r.err.contains(c.says), qPrintable(r.err));
    }
}

int main(int argc, char **argv)
{
    const int shop = StandingShop::runIfAsked(argc, argv);
    if (shop >= 0)
        return shop;
    QCoreApplication app(argc, argv);
    OfficeToolTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_office_tool.moc"
