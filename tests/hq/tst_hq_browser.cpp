// The console as a head office uses it: the real ostrevan-hq serve, users
// made by ostrevan-hq adduser, two shops on a real mosquitto, and a real
// headless chromium (console_browser.py) that signs in, sees the shops, pushes
// a price list both apply, announces, finds the announcement in 播放报表 and
// downloads the proof-of-play CSV. Then a shop loses the broker, plays, and
// comes back with its backlog: the CSV still holds each play once. On SQLite
// and on a real PostgreSQL.
#include "SimShop.h"
#include "TestBroker.h"
#include "TestHttp.h"
#include "TestPostgres.h"

#include "modes/price/PriceFile.h"
#include "network/ChainMessages.h"
#include "network/ChainSync.h"
#include "network/MqttClient.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Debian's python3, which has python3-selenium, even where another python3
// comes first on the PATH.
QString debianPython()
{
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// Long enough to pass adduser's check, unlike "short" below, which exits with code 4.
const QString kPassword = QStringLiteral("Head-Office-Pw-93");

int freePort()
{
    QTcpServer probe;
    // 0 when no port can be had; the listener closes on return, leaving the port for the console.
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

struct Run
{
    int exitCode = -1;
    QString out, err;
};

// Runs the ostrevan-hq binary, writes the given stdin and closes it, so a password prompt sees end
// of input. It waits up to 60 s; a timeout or a crash leaves exitCode at -1.
Run runTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral(OSTREVAN_HQ_PATH), arguments);
    p.write(input);
    p.closeWriteChannel();
    Run r;
    if (!p.waitForFinished(60000)) {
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

class HqBrowserTest : public QObject
{
    Q_OBJECT

private slots:
    void headOffice_data();
    void headOffice();
};

void HqBrowserTest::headOffice_data()
{
    // Each row runs the whole scenario; the postgresql row skips itself when the server package is
    // missing.
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
}

void HqBrowserTest::headOffice()
{
    QFETCH(bool, postgres);
    // Checked first, so a missing browser skips both rows before anything is started.
    if (!QFile::exists("/usr/bin/chromium") || !QFile::exists("/usr/bin/chromedriver"))
        QSKIP("chromium and chromium-driver are not installed");
    std::unique_ptr<TestPostgres> pg;
    QString databaseUrl;
    if (postgres) {
        if (TestPostgres::binDir().isEmpty())
            QSKIP("PostgreSQL is not installed (Debian package postgresql)");
        pg = std::make_unique<TestPostgres>();
        QVERIFY2(pg->start(), qPrintable(pg->error()));
        databaseUrl = pg->createDatabase("console");
        QVERIFY2(!databaseUrl.isEmpty(), qPrintable(pg->error()));
    }

    TestBroker broker;
    // Persistent, so the broker keeps what it holds across the stop and start further down.
    broker.setPersistent(true);
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    QTemporaryDir dir;
    const int port = freePort();
    const QString ini = dir.filePath("network.ini");
    // In the sqlite row the database Url stays empty, and the console then keeps its SQLite file
    // beside the ini, as checked below.
    writeFile(ini, QStringLiteral("[mqtt]\nUrl=%1\nUsername=%2\nPassword=%3\nChain=east\n"
                                  "[console]\nListen=127.0.0.1\nPort=%4\n[database]\nUrl=%5\n")
                       .arg(broker.url(), TestBroker::kOfficeUser, TestBroker::kOfficePassword)
                       .arg(port)
                       .arg(databaseUrl)
                       .toUtf8());

    // No user, no console: there is no password built in.
    Run r = runTool({"--config", ini, "serve"});
    // Exit code 2 with a hint to run adduser while no user exists.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("adduser"), qPrintable(r.err));
    r = runTool({"--config", ini, "adduser", "boss", "--role", "admin"}, "short\n");
    // A too-short password is refused with code 4.
    QCOMPARE(r.exitCode, 4);
    r = runTool({"--config", ini, "adduser", "boss", "--role", "admin"}, kPassword.toUtf8() + "\n");
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    if (!postgres)
        QVERIFY(QFile::exists(dir.filePath("ostrevan-hq.db"))); // beside the ini

    // Two shops; a third, hostile name reports too.
    std::vector<std::unique_ptr<SimShop>> shops;
    for (const char *name : {"s1", "s2"}) {
        const NetworkConfig config = NetworkConfig::make(broker.url(), TestBroker::kShopUser,
                                                         TestBroker::kShopPassword, QString(), "east", name);
        shops.push_back(std::make_unique<SimShop>(config, dir.filePath(QStringLiteral("%1.ini").arg(name))));
        // Short reconnect delays let the shops come back quickly after the broker restart below.
        shops.back()->sync()->client()->setReconnectDelay(100, 500);
        shops.back()->start();
    }
    QTRY_VERIFY_WITH_TIMEOUT(shops[0]->sync()->isOnline() && shops[1]->sync()->isOnline(), 20000);
    // A third shop, with a hostile name, only reports.
    const QString hostile = QStringLiteral("<img src=x onerror=window.hacked=1>");
    MqttClient reporter(NetworkConfig::make(broker.url(), TestBroker::kShopUser, TestBroker::kShopPassword,
                                            QString(), "east", QString(), false),
                        QStringLiteral("hostile-reporter"));
    reporter.start();
    QVERIFY(reporter.waitUntilReady(20000));
    ChainMessages::Status status;
    status.online = true;
    status.lastItem = QStringLiteral("<script>window.hacked=1</script>");
    status.lastError = QStringLiteral("\"><img src=x onerror=window.hacked=1>");
    status.time = QDateTime::currentDateTime();
    // Retained, so the console still sees this status when it subscribes, although it starts only
    // after this publish.
    QVERIFY(reporter.publishAndWait(QStringLiteral("ostrevan/east/store/%1/status").arg(hostile),
                                    ChainMessages::status(status), true, 10000));

    QProcess console;
    // Also stops the console when an early QVERIFY returns: terminate first, and kill after 20 s.
    const auto stopConsole = qScopeGuard([&] {
        console.terminate();
        if (!console.waitForFinished(20000))
            console.kill();
    });
    // stderr goes to the test's own output, and stdout is read to find the startup line.
    console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.start(QStringLiteral(OSTREVAN_HQ_PATH), {"--config", ini, "serve"});
    QByteArray said;
    QVERIFY(QTest::qWaitFor(
        [&] {
            said += console.readAllStandardOutput();
            // Also stops waiting if the console has died, so the next check shows what it printed
            // instead of timing out.
            return said.contains("console at") || console.state() == QProcess::NotRunning;
        },
        30000));
    // The announced address must carry the port from the ini.
    QVERIFY2(said.contains(QStringLiteral("http://127.0.0.1:%1/").arg(port).toUtf8()), said.constData());

    const QString priceFile = dir.filePath("weekend.xml");
    const QByteArray list = PriceFile::serialize(
        {PriceRecord::goods(QStringLiteral("西瓜"), "1.98", QStringLiteral("一斤"))}, true);
    writeFile(priceFile, list);
    QDir(dir.path()).mkpath("browser");
    QStringList arguments{QStringLiteral(OSTREVAN_HQ_BROWSER_SCRIPT),
                          QStringLiteral("http://127.0.0.1:%1/").arg(port),
                          "boss",
                          kPassword,
                          priceFile,
                          dir.filePath("browser")};
    const QString shots = qEnvironmentVariable("OSTREVAN_HQ_SCREENSHOTS");
    // Screenshots are taken in the sqlite row only, whatever the environment asks for the other
    // row.
    if (!shots.isEmpty() && !postgres)
        arguments << shots;
    QProcess browser;
    browser.start(debianPython(), arguments);
    QByteArray browserOut, browserErr;
    // Up to 4 minutes for the whole browser run.
    QVERIFY(QTest::qWaitFor(
        [&] {
            browserOut += browser.readAllStandardOutput();
            browserErr += browser.readAllStandardError();
            return browser.state() == QProcess::NotRunning;
        },
        240000));
    // Read once more after exit to pick up output still left in the pipes.
    browserOut += browser.readAllStandardOutput();
    browserErr += browser.readAllStandardError();
    QVERIFY2(browser.exitCode() == 0, (browserOut + browserErr).constData());
    qInfo("%s", browserOut.trimmed().constData());
    // Both shops applied the pushed list once, and s1 received one announcement.
    QCOMPARE(shops[0]->applied, 1);
    QCOMPARE(shops[1]->applied, 1);
    QCOMPARE(shops[0]->announced, 1);

    // The downloaded proof: each shop played the announcement twice, each
    // play one row.
    const QStringList csvFiles = QDir(dir.filePath("browser")).entryList({"*.csv"});
    QCOMPARE(csvFiles.size(), 1);
    const QByteArray csv = readFile(dir.filePath("browser/" + csvFiles[0]));
    // The CSV starts with the UTF-8 byte order mark.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const QByteArray announcement = QStringLiteral("各位顾客，会员日全场九折").toUtf8();
    QCOMPARE(csv.count(announcement), 4);
    // A quoted shop name followed by a comma matches only the shop column, so each shop has
    // exactly two rows.
    QCOMPARE(csv.count("\"s1\","), 2);
    QCOMPARE(csv.count("\"s2\","), 2);

    // s2 loses the broker, plays, and comes back with its backlog; the
    // broker restarts too, so the console catches up from what it kept.
    broker.stop();
    // Waits until s2 has noticed the broker is gone, so the plays below go into its backlog.
    QTRY_VERIFY_WITH_TIMEOUT(!shops[1]->sync()->isOnline(), 20000);
    // Two plays with the same text are two rows, not duplicates; with the resent message below,
    // the expected count becomes 3.
    shops[1]->play(QStringLiteral("插播"), QStringLiteral("断线期间的插播"));
    shops[1]->play(QStringLiteral("插播"), QStringLiteral("断线期间的插播"));
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    QTRY_VERIFY_WITH_TIMEOUT(shops[1]->sync()->isOnline(), 30000);
    // And the broker hands one message over twice.
    PlayRecord twice;
    twice.start = QDateTime::currentDateTime();
    twice.tab = QStringLiteral("插播");
    twice.text = QStringLiteral("断线期间的插播");
    // A fixed message id makes both publishes the same message, which the console must store once.
    const QByteArray message = ChainMessages::history(twice, QStringLiteral("resent-1"));
    for (int i = 0; i < 2; ++i)
        shops[1]->sync()->client()->publish(QStringLiteral("ostrevan/east/store/s2/history"), message, false);

    TestHttp::Response login = TestHttp::send(
        port, "POST", "/api/login", {{"Origin", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8()}},
        QJsonDocument(QJsonObject{{"user", "boss"}, {"password", kPassword}}).toJson());
    QCOMPARE(login.status, 200);
    // Keeps only name=value from Set-Cookie, dropping the attributes, to send back as Cookie.
    const QByteArray cookie = login.header("set-cookie").split(';').value(0);
    // Today's ISO date serves as both from and to, limiting the report to one day.
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    QByteArray again;
    // Polls the CSV until at least 3 rows show up, since the backlog and the resent copies arrive
    // asynchronously.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            again = TestHttp::send(port, "GET", "/api/report.csv?from=" + today + "&to=" + today + "&shop=s2",
                                   {{"Cookie", cookie}})
                        .body;
            return again.count(QStringLiteral("断线期间的插播").toUtf8()) >= 3;
        }(),
        30000);
    // Exactly 3: the two backlog plays plus the resent message once, its second copy dropped.
    QCOMPARE(again.count(QStringLiteral("断线期间的插播").toUtf8()), 3);
    // s2's two earlier announcement rows are still there, once each.
    QCOMPARE(again.count(announcement), 2);

    // Stopped here to check its exit code; the scope guard then finds the process already
    // finished.
    console.terminate();
    QVERIFY(console.waitForFinished(20000));
    QCOMPARE(console.exitCode(), 0);
    reporter.stop();
}

QTEST_GUILESS_MAIN(HqBrowserTest)
#include "tst_hq_browser.moc"
