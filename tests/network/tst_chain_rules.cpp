// The chain link's rules that need no broker: which broker addresses and
// names are accepted, the reconnection waits, the topics, the announcement
// messages and which pushed lists a mode takes.
#include "app/PushedList.h"
#include "modes/price/PriceFile.h"
#include "modes/text/TextListFile.h"
#include "modes/timer/TaskCells.h"
#include "modes/timer/TimerFile.h"
#include "network/ChainMessages.h"
#include "network/ChainTopics.h"
#include "network/NetworkConfig.h"
#include "network/ReconnectDelay.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"
#include "support/WindowsText.h"

#include <QTemporaryDir>
#include <QTest>

// Registers Mode and NetworkConfig::State with the meta-type system so QTest::addColumn and QFETCH
// can carry them as data columns.
Q_DECLARE_METATYPE(Mode)
Q_DECLARE_METATYPE(NetworkConfig::State)

class ChainRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // Each name_data() fills the table that its same-named test then runs once per row; the tests
    // without a table run once.
    void brokerAddress_data();
    void brokerAddress();
    void missingOrEmptyFileMeansOff();
    void fileIsRead();
    void reconnectWaits();
    void topics_data();
    void topics();
    void announcementMessages_data();
    void announcementMessages();
    void pushedLists_data();
    void pushedLists();
};

// Rows pair an address, chain and store with the state NetworkConfig::make should reach; the tls
// and port columns are compared only for Ready rows, so Invalid and Off rows carry false and 0 as
// fillers.
void ChainRulesTest::brokerAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QString>("store");
    QTest::addColumn<NetworkConfig::State>("state");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("port");

    using S = NetworkConfig::State;
    // Without a port, mqtts gets 8883; the next row shows an explicit port taking precedence.
    QTest::newRow("mqtts, default port") << "mqtts://broker.example.com"
                                         << "c"
                                         << "s" << S::Ready << true << 8883;
    QTest::newRow("mqtts, own port") << "mqtts://broker.example.com:9883"
                                     << "c"
                                     << "s" << S::Ready << true << 9883;
    QTest::newRow("mqtt to 127.0.0.1") << "mqtt://127.0.0.1:1884"
                                       << "c"
                                       << "s" << S::Ready << false << 1884;
    QTest::newRow("mqtt to 127.1.2.3") << "mqtt://127.1.2.3"
                                       << "c"
                                       << "s" << S::Ready << false << 1883;
    QTest::newRow("mqtt to localhost") << "mqtt://localhost"
                                       << "c"
                                       << "s" << S::Ready << false << 1883;
    QTest::newRow("mqtt to ::1") << "mqtt://[::1]:1883"
                                 << "c"
                                 << "s" << S::Ready << false << 1883;
    // Plain mqtt to a LAN address or to a host name is expected to be Invalid, so unencrypted
    // links stay on the machine.
    QTest::newRow("mqtt to another PC") << "mqtt://192.168.1.10"
                                        << "c"
                                        << "s" << S::Invalid << false << 0;
    QTest::newRow("mqtt to a name") << "mqtt://broker.example.com"
                                    << "c"
                                    << "s" << S::Invalid << false << 0;
    QTest::newRow("tcp scheme") << "tcp://127.0.0.1"
                                << "c"
                                << "s" << S::Invalid << false << 0;
    QTest::newRow("no scheme") << "broker.example.com"
                               << "c"
                               << "s" << S::Invalid << false << 0;
    // A user and password written inside the URL are refused rather than read.
    QTest::newRow("user in the address") << "mqtts://u:p@broker.example.com"
                                         << "c"
                                         << "s" << S::Invalid << false << 0;
    // Chain and store become topic levels, as topics_data shows, so an empty chain, a '/' that
    // would add a level, and the wildcards + and # are refused.
    QTest::newRow("no chain") << "mqtts://b.example.com"
                              << ""
                              << "s" << S::Invalid << false << 0;
    QTest::newRow("store with a slash") << "mqtts://b.example.com"
                                        << "c"
                                        << "a/b" << S::Invalid << false << 0;
    QTest::newRow("store with +") << "mqtts://b.example.com"
                                  << "c"
                                  << "a+" << S::Invalid << false << 0;
    QTest::newRow("chain with #") << "mqtts://b.example.com"
                                  << "c#"
                                  << "s" << S::Invalid << false << 0;
    // An empty URL is Off, not Invalid: the link is simply not set up and error() stays empty.
    QTest::newRow("no url") << ""
                            << "c"
                            << "s" << S::Off << false << 0;
}

void ChainRulesTest::brokerAddress()
{
    QFETCH(QString, url);
    QFETCH(QString, chain);
    QFETCH(QString, store);
    QFETCH(NetworkConfig::State, state);
    QFETCH(bool, tls);
    QFETCH(int, port);
    // The password is known to the test so the display form of the address can be checked for it.
    const NetworkConfig config = NetworkConfig::make(url, "u", "secret-pw", QString(), chain, store);
    QCOMPARE(config.state(), state);
    // error() is filled exactly for Invalid; Off and Ready carry none.
    QCOMPARE(config.error().isEmpty(), state != NetworkConfig::State::Invalid);
    if (state == NetworkConfig::State::Ready) {
        QCOMPARE(config.tls(), tls);
        QCOMPARE(config.port(), port);
        QVERIFY(!config.displayUrl().contains("secret-pw"));
    }
}

// A missing file, an empty one and one without Url all give Off, not Invalid. The second argument
// of read() makes Store required, as the office file in fileIsRead shows.
void ChainRulesTest::missingOrEmptyFileMeansOff()
{
    QTemporaryDir dir;
    QCOMPARE(NetworkConfig::read(dir.filePath("network.ini"), true).state(), NetworkConfig::State::Off);
    writeFile(dir.filePath("empty.ini"), "");
    QCOMPARE(NetworkConfig::read(dir.filePath("empty.ini"), true).state(), NetworkConfig::State::Off);
    writeFile(dir.filePath("nourl.ini"), "[mqtt]\nUsername=shop\nPassword=x\n");
    QCOMPARE(NetworkConfig::read(dir.filePath("nourl.ini"), true).state(), NetworkConfig::State::Off);
    // The shop's file lies beside settings.xml.
    TestLocations where;
    // TestLocations decides the program folder, and shopFilePath() must name network.ini inside
    // it.
    QCOMPARE(NetworkConfig::shopFilePath(), where.programDir() + "/network.ini");
}

void ChainRulesTest::fileIsRead()
{
    QTemporaryDir dir;
    // The CA file holds only a PEM header line, and read() still reaches Ready with it.
    writeFile(dir.filePath("ca.crt"), "-----BEGIN CERTIFICATE-----\n");
    // The password mixes @, ; and # and ends in a blank, and a ; comment line follows. The
    // expected password keeps those characters but drops the trailing blank, so ; and # are not
    // treated as comment starts inside a value.
    writeFile(dir.filePath("network.ini"),
              "[mqtt]\nUrl=mqtts://broker.example.com:8884\nUsername=shop-07\n"
              "Password=p@ss;word#1 \n; a comment\nCaFile=ca.crt\nChain=华东\nStore=上海07\n");
    const NetworkConfig config = NetworkConfig::read(dir.filePath("network.ini"), true);
    QCOMPARE(config.state(), NetworkConfig::State::Ready);
    // Host and port both come from the URL; the port here is the explicit 8884, not the mqtts
    // default.
    QCOMPARE(config.host(), QStringLiteral("broker.example.com"));
    QCOMPARE(config.port(), 8884);
    QCOMPARE(config.username(), QStringLiteral("shop-07"));
    QCOMPARE(config.password(), QStringLiteral("p@ss;word#1"));
    // A relative CA file is found beside the ini file.
    QCOMPARE(config.caFile(), dir.filePath("ca.crt"));
    QCOMPARE(config.chain(), QStringLiteral("华东"));
    QCOMPARE(config.store(), QStringLiteral("上海07"));

    // A CA file that is not there is an error, not a silent fallback.
    writeFile(dir.filePath("noca.ini"),
              "[mqtt]\nUrl=mqtts://b.example.com\nCaFile=nothere.crt\nChain=c\nStore=s\n");
    QCOMPARE(NetworkConfig::read(dir.filePath("noca.ini"), true).state(), NetworkConfig::State::Invalid);
    // The head office needs no store.
    writeFile(dir.filePath("office.ini"), "[mqtt]\nUrl=mqtts://b.example.com\nChain=c\n");
    // The same file without Store is Ready when no store is required and Invalid when one is.
    QCOMPARE(NetworkConfig::read(dir.filePath("office.ini"), false).state(), NetworkConfig::State::Ready);
    QCOMPARE(NetworkConfig::read(dir.filePath("office.ini"), true).state(), NetworkConfig::State::Invalid);

    // Written on Chinese Windows: GBK without a word about it.
    writeFile(dir.filePath("windows.ini"),
              windowsGbk(QStringLiteral("[mqtt]\nUrl=mqtts://b.example.com\nChain=华东\nStore=上海07\n")));
    // The GBK bytes carry no encoding marker, yet the chain and store must decode to the same
    // Chinese text.
    const NetworkConfig windows = NetworkConfig::read(dir.filePath("windows.ini"), true);
    QCOMPARE(windows.state(), NetworkConfig::State::Ready);
    QCOMPARE(windows.chain(), QStringLiteral("华东"));
    QCOMPARE(windows.store(), QStringLiteral("上海07"));
    // Not an ini file at all: read no further than a few lines' worth.
    const NetworkConfig device = NetworkConfig::read(QStringLiteral("/dev/zero"), true);
    // /dev/zero never ends, so read() has to stop at a size limit and say so in its error instead
    // of reading on.
    QCOMPARE(device.state(), NetworkConfig::State::Invalid);
    QVERIFY2(device.error().contains("larger than"), qPrintable(device.error()));
}

void ChainRulesTest::reconnectWaits()
{
    struct Case
    {
        // The value the injected random source returns for every draw in this case.
        double random;
        QList<int> waits;
    };
    // Doubling up to the ceiling, drawn between half and all of it.
    const Case cases[] = {
        {0.0, {250, 500, 1000, 2000, 4000, 5000, 5000}},
        {0.999999, {499, 999, 1999, 3999, 7999, 9999, 9999}},
    };
    // ReconnectDelay(500, 10000, random) doubles its base on each next() and caps it at 10000,
    // then draws between half and all of it. With random 0 the fifth wait is 8000/2 = 4000; with
    // random 0.999999 it is 7999, as 8000 times 0.9999995 is truncated. The sixth base would be
    // 16000, is capped to 10000, and gives 5000 or 9999.
    for (const Case &c : cases) {
        ReconnectDelay delay(500, 10000, [&] { return c.random; });
        QList<int> waits;
        for (int i = 0; i < c.waits.size(); ++i)
            waits << delay.next();
        QCOMPARE(waits, c.waits);
        // reset() starts the doubling over, so the next wait equals the first one again.
        delay.reset();
        QCOMPARE(delay.next(), c.waits.first());
    }
}

// Each row gives a topic and what parse() against chain c should find: its kind, whether it is for
// every shop, the store, and the mode, with -1 for none. Kinds and modes are stored and compared
// as ints.
void ChainRulesTest::topics_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("forAll");
    QTest::addColumn<QString>("store");
    QTest::addColumn<int>("mode");

    using K = ChainTopics::Topic::Kind;
    // Per these rows, ostrevan/<chain>/all/... addresses every shop and
    // ostrevan/<chain>/store/<store>/... addresses one.
    QTest::newRow("price for all") << "ostrevan/c/all/plan/price" << int(K::Plan) << true << ""
                                   << int(Mode::Price);
    QTest::newRow("timer for one") << "ostrevan/c/store/s1/plan/timer" << int(K::Plan) << false << "s1"
                                   << int(Mode::Timer);
    QTest::newRow("text for one") << "ostrevan/c/store/s1/plan/text" << int(K::Plan) << false << "s1"
                                  << int(Mode::Text);
    // A plan topic with a mode the shop does not know is Other, not a Plan without a mode.
    QTest::newRow("unknown mode") << "ostrevan/c/all/plan/music" << int(K::Other) << true << "" << -1;
    QTest::newRow("announce for all") << "ostrevan/c/all/announce" << int(K::Announce) << true << "" << -1;
    QTest::newRow("announce for one")
        << "ostrevan/c/store/s1/announce" << int(K::Announce) << false << "s1" << -1;
    QTest::newRow("status") << "ostrevan/c/store/s1/status" << int(K::Status) << false << "s1" << -1;
    QTest::newRow("history") << "ostrevan/c/store/s1/history" << int(K::History) << false << "s1" << -1;
    // A topic of another chain is Other for chain c; forAll and store are not compared for Other
    // rows.
    QTest::newRow("other chain") << "ostrevan/d/all/announce" << int(K::Other) << false << "" << -1;
    // An extra level after announce also makes the topic Other.
    QTest::newRow("deeper") << "ostrevan/c/all/announce/x" << int(K::Other) << true << "" << -1;
}

void ChainRulesTest::topics()
{
    QFETCH(QString, topic);
    QFETCH(int, kind);
    QFETCH(bool, forAll);
    QFETCH(QString, store);
    QFETCH(int, mode);
    const ChainTopics::Topic t = ChainTopics::parse("c", topic);
    QCOMPARE(int(t.kind), kind);
    if (t.kind == ChainTopics::Topic::Kind::Other)
        return;
    QCOMPARE(t.forAll, forAll);
    QCOMPARE(t.store, store);
    QCOMPARE(t.mode ? int(*t.mode) : -1, mode);
    // The topics the link builds are the ones it reads.
    if (t.kind == ChainTopics::Topic::Kind::Plan)
        QCOMPARE(ChainTopics::plan("c", store, *t.mode), topic);
}

// Rows give a JSON payload and the announcement readAnnouncement() should produce; repeat 0 marks
// a refused payload, whose text column is then unused.
void ChainRulesTest::announcementMessages_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("repeat");

    // Blanks around the text are trimmed.
    QTest::newRow("text and repeat") << QByteArray(R"({"text": " 会员日提醒 ", "repeat": 3})") << "会员日提醒"
                                     << 3;
    // Without repeat, the announcement plays once.
    QTest::newRow("no repeat") << QByteArray(R"({"text": "寻人启事"})") << "寻人启事" << 1;
    // 0 and 11 lie outside the accepted repeat range, and 1.5 and the string "2" are refused
    // because repeat must be a whole JSON number.
    QTest::newRow("repeat 0") << QByteArray(R"({"text": "x", "repeat": 0})") << "" << 0;
    QTest::newRow("repeat 11") << QByteArray(R"({"text": "x", "repeat": 11})") << "" << 0;
    QTest::newRow("repeat 1.5") << QByteArray(R"({"text": "x", "repeat": 1.5})") << "" << 0;
    QTest::newRow("repeat as text") << QByteArray(R"({"text": "x", "repeat": "2"})") << "" << 0;
    // Text made only of blanks counts as no text.
    QTest::newRow("blank text") << QByteArray(R"({"text": "  "})") << "" << 0;
    QTest::newRow("no text") << QByteArray(R"({"repeat": 1})") << "" << 0;
    // A 501-character text is refused as too long.
    QTest::newRow("text too long") << QByteArray(R"({"text": ")" + QByteArray(501, 'a') + R"("})") << "" << 0;
    // Bytes that are not JSON and a JSON array are both refused; only an object is read.
    QTest::newRow("not json") << QByteArray("闭店") << "" << 0;
    QTest::newRow("array") << QByteArray(R"(["x"])") << "" << 0;
}

void ChainRulesTest::announcementMessages()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QFETCH(int, repeat);
    QString why;
    const auto a = ChainMessages::readAnnouncement(json, &why);
    // A result is expected exactly for the rows with a repeat above 0.
    QCOMPARE(bool(a), repeat > 0);
    if (a) {
        QCOMPARE(a->text, text);
        QCOMPARE(a->repeat, repeat);
        // What the office tool sends reads back the same.
        const auto back = ChainMessages::readAnnouncement(ChainMessages::announcement(*a), &why);
        QVERIFY(back && back->text == text && back->repeat == repeat);
    } else {
        // Each refusal must give its reason through the why out-parameter.
        QVERIFY(!why.isEmpty());
    }
}

// Rows pair a mode with bytes pushed to it and whether PushedList::check accepts them.
void ChainRulesTest::pushedLists_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");

    // The first three lists are made by the shop's own writers, so each mode must accept its own
    // format and refuse the other two.
    const QByteArray text =
        TextListFile::print(true, {QStringLiteral("欢迎光临"), QStringLiteral("延时5秒")});
    const QByteArray price =
        PriceFile::serialize({PriceRecord::textRow(QStringLiteral("优惠信息如下")),
                              PriceRecord::goods(QStringLiteral("西瓜"), "1.98", QStringLiteral("一斤"))},
                             false);
    QList<TaskCells> rows;
    // The timetable is the default task set, turned into cells and printed by the timer file
    // writer.
    for (const TimerTask &task : TimerFile::defaultTasks())
        rows << TaskCells::fromTask(task);
    const QByteArray timer = TimerFile::print(rows);

    QTest::newRow("text list") << Mode::Text << text << true;
    QTest::newRow("price list") << Mode::Price << price << true;
    QTest::newRow("timetable") << Mode::Timer << timer << true;
    QTest::newRow("price list as text") << Mode::Text << price << false;
    QTest::newRow("timetable as text") << Mode::Text << timer << false;
    QTest::newRow("text list as prices") << Mode::Price << text << false;
    QTest::newRow("timetable as prices") << Mode::Price << timer << false;
    QTest::newRow("text list as timetable") << Mode::Timer << text << false;
    QTest::newRow("price list as timetable") << Mode::Timer << price << false;
    // Malformed input is refused: plain text, a price list cut in half, and no bytes at all.
    QTest::newRow("not XML") << Mode::Text << QByteArray("欢迎光临") << false;
    QTest::newRow("cut short") << Mode::Price << price.left(price.size() / 2) << false;
    QTest::newRow("empty") << Mode::Price << QByteArray() << false;
    // A list without rows, or with only a blank row, is refused like an empty one.
    QTest::newRow("no rows") << Mode::Text << QByteArray("<records recycle=\"true\"/>\n") << false;
    QTest::newRow("blank row") << Mode::Text << QByteArray("<records>\n    <record> </record>\n</records>\n")
                               << false;
    // A goods row with an empty price is refused.
    QTest::newRow("goods without a price")
        << Mode::Price
        << QByteArray("<PriceRecords>\n    <record name=\"西瓜\" price=\"\"/>\n</PriceRecords>\n") << false;
    // Bytes that are not valid UTF-8 are refused.
    QTest::newRow("not UTF-8") << Mode::Text
                               << QByteArray("<records>\n    <record>\xbb\xb6\xd3\xad</record>\n</records>\n")
                               << false;
    // Values the shop's own editors never take are refused, the row named.
    const auto goods = [](const char *price) {
        // Each price case is a two-row list, a text row and then the goods row, so a refused price
        // always belongs to row 2.
        return QByteArray("<PriceRecords recycle=\"true\">\n    <record text=\"今日特价\"/>\n"
                          "    <record name=\"西瓜\" price=\"") +
               price + "\" unit=\"一斤\"/>\n</PriceRecords>\n";
    };
    // Infinity, NaN, negatives and exponent notation are all refused.
    QTest::newRow("price: inf") << Mode::Price << goods("inf") << false;
    QTest::newRow("price: nan") << Mode::Price << goods("nan") << false;
    QTest::newRow("price: negative") << Mode::Price << goods("-5") << false;
    QTest::newRow("price: 1e308") << Mode::Price << goods("1e308") << false;
    QTest::newRow("price: of 30 digits") << Mode::Price << goods("123456789012345678901234567890") << false;
    // Eight integer digits are refused while 9999999 and 9999999.99 are accepted, and 1.999 is
    // refused, so per these rows a price has at most 7 digits before the point and 2 after.
    QTest::newRow("price: of 8 digits") << Mode::Price << goods("12345678") << false;
    QTest::newRow("price: with 3 decimals") << Mode::Price << goods("1.999") << false;
    // A leading blank is refused, while a missing digit on either side of the point is allowed.
    QTest::newRow("price: with blanks") << Mode::Price << goods(" 1.98") << false;
    QTest::newRow("price: 9999999") << Mode::Price << goods("9999999") << true;
    QTest::newRow("price: 9999999.99") << Mode::Price << goods("9999999.99") << true;
    QTest::newRow("price: .5") << Mode::Price << goods(".5") << true;
    QTest::newRow("price: 5.") << Mode::Price << goods("5.") << true;
    QTest::newRow("price: 3") << Mode::Price << goods("3") << true;
    // Each task case is a valid opening task followed by the one under test, so a refusal names
    // task 2.
    const auto task = [](const char *attributes, const char *text = "早上好") {
        return QByteArray(
                   "<TimerRecords>\n    <record title=\"开门\" start=\"07:55\" end=\"2s\">欢迎</record>\n"
                   "    <record ") +
               attributes + ">" + text + "</record>\n</TimerRecords>\n";
    };
    // A clock start must be a real time written with two digits on each side: 99:99, 24:00 and 7:5
    // are refused.
    QTest::newRow("task: at 99:99") << Mode::Timer << task(R"(title="A" start="99:99" end="2s")") << false;
    QTest::newRow("task: at 24:00") << Mode::Timer << task(R"(title="A" start="24:00" end="2s")") << false;
    QTest::newRow("task: at 7:5") << Mode::Timer << task(R"(title="A" start="7:5" end="2s")") << false;
    // An end written as Ns counts plays: 9999 is accepted, while 0, negatives, 10000 and the
    // largest int are refused.
    QTest::newRow("task: of 2147483647 plays")
        << Mode::Timer << task(R"(title="A" start="08:00" end="2147483647s")") << false;
    QTest::newRow("task: of 10000 plays")
        << Mode::Timer << task(R"(title="A" start="08:00" end="10000s")") << false;
    QTest::newRow("task: of 9999 plays")
        << Mode::Timer << task(R"(title="A" start="08:00" end="9999s")") << true;
    QTest::newRow("task: of no plays") << Mode::Timer << task(R"(title="A" start="08:00" end="0s")") << false;
    QTest::newRow("task: of negative plays")
        << Mode::Timer << task(R"(title="A" start="08:00" end="-3s")") << false;
    // A start written as Ns is a delay: 0, negative values and a full day of 86400 s are refused,
    // and 3600 s is accepted.
    QTest::newRow("task: after negative seconds")
        << Mode::Timer << task(R"(title="A" start="-5s" end="2s")") << false;
    QTest::newRow("task: after 0 seconds")
        << Mode::Timer << task(R"(title="A" start="0s" end="2s")") << false;
    QTest::newRow("task: after a day")
        << Mode::Timer << task(R"(title="A" start="86400s" end="2s")") << false;
    QTest::newRow("task: after an hour")
        << Mode::Timer << task(R"(title="A" start="3600s" end="09:00")") << true;
    // An end time must come strictly after the start time.
    QTest::newRow("task: ending before it starts")
        << Mode::Timer << task(R"(title="A" start="09:00" end="08:00")") << false;
    QTest::newRow("task: ending as it starts")
        << Mode::Timer << task(R"(title="A" start="09:00" end="09:00")") << false;
    // An ordinary task needs both a text and a title.
    QTest::newRow("task: without a text")
        << Mode::Timer << task(R"(title="A" start="09:00" end="2s")", "") << false;
    QTest::newRow("task: without a title")
        << Mode::Timer << task(R"(title="" start="09:00" end="2s")") << false;
    // A task titled PriceReport takes no text, and it must end at a clock time rather than after a
    // count of plays.
    QTest::newRow("price task ending after plays")
        << Mode::Timer << task(R"(title="PriceReport" start="09:00" end="3s")", "") << false;
    QTest::newRow("price task until noon")
        << Mode::Timer << task(R"(title="PriceReport" start="09:00" end="12:00")", "") << true;
    // 40000 rows of text take the list past a size limit.
    QTest::newRow("too large") << Mode::Text
                               << TextListFile::print(false,
                                                      QStringList(40000, QStringLiteral("欢迎光临本店")))
                               << false;
}

void ChainRulesTest::pushedLists()
{
    QFETCH(Mode, mode);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    TestLocations where;
    // check() returns an empty string for an accepted list and a reason for a refused one.
    const QString why = PushedList::check(mode, bytes);
    QVERIFY2(why.isEmpty() == accepted, qPrintable(why));
    // A refusal of a bad value names its row: the second one in these lists.
    if (!accepted && QByteArray(QTest::currentDataTag()).startsWith("price: "))
        QVERIFY2(why.startsWith("row 2 (西瓜)"), qPrintable(why));
    if (!accepted && QByteArray(QTest::currentDataTag()).startsWith("task: "))
        QVERIFY2(why.startsWith("task 2 "), qPrintable(why));

    // Only an accepted list is kept; a refused one leaves the kept file alone.
    const QByteArray before = TextListFile::print(false, {QStringLiteral("原来的")});
    // A different list is kept first so a refusal can be seen leaving it untouched; the Chain
    // folder must exist for that write to succeed.
    QDir().mkpath(where.dataDir() + "/Chain");
    writeFile(PushedList::filePath(mode), before);
    QString keptWhy;
    // keep() returns an empty path when it refuses; otherwise the file at filePath(mode) must hold
    // exactly the pushed bytes.
    const QString path = PushedList::keep(mode, bytes, &keptWhy);
    QCOMPARE(path.isEmpty(), !accepted);
    QCOMPARE(readFile(PushedList::filePath(mode)), accepted ? bytes : before);
}

// Runs without a GUI, since none of these rules needs widgets.
QTEST_GUILESS_MAIN(ChainRulesTest)
#include "tst_chain_rules.moc"
