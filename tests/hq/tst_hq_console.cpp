// The console's HTTP API against a real mosquitto and a shop on the chain:
// who may do what, the checks against cross-site requests, the sign-in
// limit, what bad input gets, and the way from a push to a proof-of-play
// export, also while the broker is away.
#include "SimShop.h"
#include "TestBroker.h"
#include "TestHttp.h"

#include "console/ConsoleConfig.h"
#include "console/ConsoleServer.h"
#include "console/ConsoleStore.h"
#include "console/PasswordHash.h"
#include "console/ShopIngest.h"

#include "modes/price/PriceFile.h"
#include "network/ChainMessages.h"
#include "network/ChainSync.h"
#include "network/MqttClient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using TestHttp::Response;

namespace {

const QString kChain = QStringLiteral("east");
const QString kBossPassword = QStringLiteral("Boss-Password-1");
const QString kClerkPassword = QStringLiteral("Clerk-Password-1");

// The body parsed as a JSON object; anything else gives an empty object, so value() lookups come
// back undefined.
QJsonObject jsonOf(const Response &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// A one-record price list for the given goods, in the format that SimShop's applyList checks.
QByteArray priceList(const QString &name, const QString &price)
{
    return PriceFile::serialize({PriceRecord::goods(name, price, QStringLiteral("一斤"))}, true);
}

QByteArray body(const QJsonObject &o)
{
    // Compact JSON for a request body.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

class HqConsoleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signIn();
    void requests_data();
    void requests();
    void pushAppliedAndExported();
    void malformedAndHostileMessages();
    void brokerAway();
    void signInLimit();
    void consoleSettings();

private:
    // What a signed-in client sends back: the session cookie as name=value only, and the CSRF
    // token from the login reply.
    struct Who
    {
        QByteArray cookie;
        QByteArray csrf;
    };
    Response login(const QString &user, const QString &password);
    Who signedIn(const QString &user, const QString &password);
    Response get(const Who &who, const QByteArray &path);
    // `origin`: "own", "foreign", "referer" (own Referer, no Origin) or "none".
    Response post(const Who &who, const QByteArray &path, const QByteArray &content,
                  const QByteArray &origin = "own", const QByteArray &token = "session");
    // The console's own origin with the port from listen(); requests carrying it pass the origin
    // check.
    QByteArray own() const { return "http://127.0.0.1:" + QByteArray::number(m_port); }
    QJsonObject consoleState() { return jsonOf(get(m_boss, "/api/state")); }

    // Holds console.db and the shop's state file; it is removed along with them when the test
    // ends.
    QTemporaryDir m_dir;
    TestBroker m_broker;
    ConsoleStore m_store;
    std::unique_ptr<ShopIngest> m_ingest;
    std::unique_ptr<ConsoleServer> m_server;
    std::unique_ptr<SimShop> m_shop;
    int m_port = 0;
    qint64 m_skew = 0; // moves the console's clock on
    Who m_boss, m_clerk;
};

void HqConsoleTest::initTestCase()
{
    // Persistent across the restart in brokerAway().
    m_broker.setPersistent(true);
    QVERIFY2(m_broker.start(), qPrintable(m_broker.error()));
    QString why;
    // Opened on console.db in the temporary folder; on failure, why holds the reason.
    QVERIFY2(m_store.open(QString(), m_dir.filePath("console.db"), &why), qPrintable(why));
    for (const auto &[name, password, role] :
         {std::tuple{"boss", kBossPassword, "admin"}, std::tuple{"clerk", kClerkPassword, "viewer"},
          std::tuple{"victim", QStringLiteral("Victim-Password-1"), "admin"}}) {
        const QString hash = PasswordHash::hash(password);
        // Each stored hash must be an Argon2id encoding.
        QVERIFY(hash.startsWith("$argon2id$"));
        QVERIFY2(m_store.addUser({name, hash, role}, &why), qPrintable(why));
    }
    const NetworkConfig office =
        NetworkConfig::make(m_broker.url(), TestBroker::kOfficeUser, TestBroker::kOfficePassword, QString(),
                            kChain, QString(), false);
    m_ingest = std::make_unique<ShopIngest>(office, &m_store);
    m_ingest->client()->setReconnectDelay(100, 500);
    m_server = std::make_unique<ConsoleServer>(&m_store, m_ingest.get(), kChain, false);
    // The server reads the time through this hook, so raising m_skew moves its clock forward
    // without any waiting, as signInLimit does.
    m_server->setNow([this] { return QDateTime::currentMSecsSinceEpoch() + m_skew; });
    // Port 0 lets the system pick; the test needs a positive port back.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    QVERIFY(m_port > 0);
    m_ingest->start();
    // The office client must be ready before the shop starts, so nothing the shop sends is missed.
    QVERIFY(m_ingest->client()->waitUntilReady(20000));

    const NetworkConfig shop = NetworkConfig::make(m_broker.url(), TestBroker::kShopUser,
                                                   TestBroker::kShopPassword, QString(), kChain, "s1");
    m_shop = std::make_unique<SimShop>(shop, m_dir.filePath("s1-applied.ini"));
    m_shop->sync()->client()->setReconnectDelay(100, 500);
    m_shop->start();
    QTRY_VERIFY_WITH_TIMEOUT(m_shop->sync()->isOnline(), 20000);

    // Both sessions are made once and shared by every test; signIn() makes its own for logout, so
    // these stay valid.
    m_boss = signedIn("boss", kBossPassword);
    m_clerk = signedIn("clerk", kClerkPassword);
    QVERIFY(!m_boss.cookie.isEmpty() && !m_clerk.cookie.isEmpty());
}

void HqConsoleTest::cleanupTestCase()
{
    // Shop first, then server, then ingest: the server was given the ingest pointer, so the ingest
    // must outlive it.
    m_shop.reset();
    m_server.reset();
    m_ingest.reset();
}

Response HqConsoleTest::login(const QString &user, const QString &password)
{
    // Always sent from the own origin, so only the user and password decide the answer.
    return TestHttp::send(m_port, "POST", "/api/login",
                          {{"Origin", own()}, {"Content-Type", "application/json"}},
                          body({{"user", user}, {"password", password}}));
}

HqConsoleTest::Who HqConsoleTest::signedIn(const QString &user, const QString &password)
{
    const Response r = login(user, password);
    Who who;
    const QByteArray cookie = r.header("set-cookie");
    // The cookie up to the first ';', e.g. "hq_session=abc; HttpOnly" gives "hq_session=abc"; a
    // failed login leaves it empty.
    who.cookie = cookie.left(cookie.indexOf(';'));
    // Empty when the reply has no csrf field.
    who.csrf = jsonOf(r).value("csrf").toString().toLatin1();
    return who;
}

Response HqConsoleTest::get(const Who &who, const QByteArray &path)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    // The signed-out Who{} sends no Cookie header at all.
    if (!who.cookie.isEmpty())
        headers.emplace_back("Cookie", who.cookie);
    return TestHttp::send(m_port, "GET", path, headers);
}

Response HqConsoleTest::post(const Who &who, const QByteArray &path, const QByteArray &content,
                             const QByteArray &origin, const QByteArray &token)
{
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
    if (!who.cookie.isEmpty())
        headers.emplace_back("Cookie", who.cookie);
    // Each mode sets at most one of Origin or Referer; "none" and unknown values send neither.
    if (origin == "own")
        headers.emplace_back("Origin", own());
    else if (origin == "foreign")
        headers.emplace_back("Origin", "http://evil.example");
    else if (origin == "referer")
        headers.emplace_back("Referer", own() + "/");
    else if (origin == "foreign-referer")
        headers.emplace_back("Referer", "http://127.0.0.1:" + QByteArray::number(m_port) + ".evil.example/");
    // "session" sends this Who's own token, an empty token sends none, and any other value is sent
    // as given, e.g. another user's token.
    if (token == "session")
        headers.emplace_back("X-CSRF-Token", who.csrf);
    else if (!token.isEmpty())
        headers.emplace_back("X-CSRF-Token", token);
    return TestHttp::send(m_port, "POST", path, headers, content);
}

void HqConsoleTest::signIn()
{
    Response r = login("boss", kBossPassword);
    QCOMPARE(r.status, 200);
    const QByteArray cookie = r.header("set-cookie");
    QVERIFY2(cookie.startsWith("hq_session=") && cookie.contains("; HttpOnly") &&
                 cookie.contains("; SameSite=Strict") && cookie.contains("; Path=/"),
             cookie.constData());
    // Skips the 11 characters of "hq_session=" to get the session id.
    const QByteArray id = cookie.mid(11, cookie.indexOf(';') - 11);
    QVERIFY(id.size() >= 40); // 256 random bits
    // A fresh login makes a new id, not the one from initTestCase.
    QVERIFY(id != m_boss.cookie.mid(11));
    QCOMPARE(jsonOf(r).value("role").toString(), QStringLiteral("admin"));
    // The login reply carries a Content-Security-Policy that limits scripts to the console itself.
    QVERIFY(r.header("content-security-policy").contains("script-src 'self'"));

    // Wrong passwords and unknown users get the same answer.
    QCOMPARE(login("boss", "not the password").status, 401);
    // The error text must be the same, so it does not show whether the user exists.
    QCOMPARE(jsonOf(login("nobody", "not the password")).value("error").toString(),
             jsonOf(login("boss", "not the password 2")).value("error").toString());

    // Signing out ends the session on the server, not only in the browser.
    const Who who = signedIn("clerk", kClerkPassword);
    QCOMPARE(get(who, "/api/shops").status, 200);
    r = post(who, "/api/logout", "{}");
    QCOMPARE(r.status, 200);
    QVERIFY(r.header("set-cookie").contains("Max-Age=0"));
    // The server refuses the old cookie after logout, although the client still holds it.
    QCOMPARE(get(who, "/api/shops").status, 401);
    // The page itself is served without a session.
    r = get({}, "/");
    QCOMPARE(r.status, 200);
    QVERIFY(r.body.contains("总部控制台"));
    // The script is served with an exact JavaScript content type.
    QCOMPARE(get({}, "/app.js").header("content-type"), QByteArray("text/javascript; charset=utf-8"));
}

void HqConsoleTest::requests_data()
{
    QTest::addColumn<QString>("who"); // boss, clerk or none
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");

    // One repeat to s1, reused by the role rows and the cross-site rows.
    const QByteArray announce = body({{"text", "会员日提醒"}, {"repeat", 1}, {"stores", QJsonArray{"s1"}}});
    const QByteArray goodList =
        body({{"mode", "price"}, {"list", QString::fromUtf8(priceList("苹果", "3.50"))}});
    // Not a price list: pushing it as prices expects 422, and checking it returns ok:false.
    const QByteArray textList = "<records>\n    <record>欢迎光临</record>\n</records>\n";
    const QByteArray g = "GET", p = "POST";

    // Roles.
    QTest::newRow("no session: shops") << "none" << g << QByteArray("/api/shops") << QByteArray()
                                       << QByteArray("own") << QByteArray() << 401 << "请先登录";
    QTest::newRow("no session: announce") << "none" << p << QByteArray("/api/announce") << announce
                                          << QByteArray("own") << QByteArray() << 401 << "请先登录";
    QTest::newRow("viewer reads shops") << "clerk" << g << QByteArray("/api/shops") << QByteArray()
                                        << QByteArray("own") << QByteArray() << 200 << "shops";
    QTest::newRow("viewer reads the report") << "clerk" << g << QByteArray("/api/report") << QByteArray()
                                             << QByteArray("own") << QByteArray() << 200 << "totals";
    // Checking needs the session's token but not the admin role.
    QTest::newRow("viewer checks a list")
        << "clerk" << p << QByteArray("/api/check") << goodList << QByteArray("own") << QByteArray("session")
        << 200 << "\"ok\":true";
    QTest::newRow("viewer cannot push") << "clerk" << p << QByteArray("/api/push") << goodList
                                        << QByteArray("own") << QByteArray("session") << 403 << "管理员";
    QTest::newRow("viewer cannot announce") << "clerk" << p << QByteArray("/api/announce") << announce
                                            << QByteArray("own") << QByteArray("session") << 403 << "管理员";
    QTest::newRow("viewer cannot read the audit") << "clerk" << g << QByteArray("/api/audit") << QByteArray()
                                                  << QByteArray("own") << QByteArray() << 403 << "管理员";
    QTest::newRow("admin announces") << "boss" << p << QByteArray("/api/announce") << announce
                                     << QByteArray("own") << QByteArray("session") << 200 << "s1";
    QTest::newRow("admin reads the audit") << "boss" << g << QByteArray("/api/audit") << QByteArray()
                                           << QByteArray("own") << QByteArray() << 200 << "announce";
    // Cross-site requests.
    QTest::newRow("foreign origin") << "boss" << p << QByteArray("/api/announce") << announce
                                    << QByteArray("foreign") << QByteArray("session") << 403
                                    << "不是从本控制台";
    QTest::newRow("no origin, no referer")
        << "boss" << p << QByteArray("/api/announce") << announce << QByteArray("none")
        << QByteArray("session") << 403 << "不是从本控制台";
    QTest::newRow("referer of a look-alike host")
        << "boss" << p << QByteArray("/api/announce") << announce << QByteArray("foreign-referer")
        << QByteArray("session") << 403 << "不是从本控制台";
    // With no Origin, the console's own Referer is accepted.
    QTest::newRow("own referer, no origin") << "boss" << p << QByteArray("/api/announce") << announce
                                            << QByteArray("referer") << QByteArray("session") << 200 << "ok";
    QTest::newRow("no token") << "boss" << p << QByteArray("/api/announce") << announce << QByteArray("own")
                              << QByteArray() << 403 << "过期";
    // requests() maps "clerk" to the clerk's token, which is then sent with the boss's cookie.
    QTest::newRow("another session's token") << "boss" << p << QByteArray("/api/announce") << announce
                                             << QByteArray("own") << QByteArray("clerk") << 403 << "过期";
    // Login is origin-checked too, before any session exists.
    QTest::newRow("sign-in from another site")
        << "none" << p << QByteArray("/api/login") << body({{"user", "boss"}, {"password", kBossPassword}})
        << QByteArray("foreign") << QByteArray() << 403 << "不是从本控制台";
    // Bad input.
    QTest::newRow("not JSON") << "boss" << p << QByteArray("/api/announce") << QByteArray("{{")
                              << QByteArray("own") << QByteArray("session") << 400 << "JSON";
    QTest::newRow("a text list as prices")
        << "boss" << p << QByteArray("/api/push")
        << body({{"mode", "price"}, {"list", QString::fromUtf8(textList)}}) << QByteArray("own")
        << QByteArray("session") << 422 << "店铺会拒收";
    QTest::newRow("check says why") << "boss" << p << QByteArray("/api/check")
                                    << body({{"mode", "price"}, {"list", QString::fromUtf8(textList)}})
                                    << QByteArray("own") << QByteArray("session") << 200 << "\"ok\":false";
    QTest::newRow("unknown mode") << "boss" << p << QByteArray("/api/push")
                                  << body({{"mode", "music"}, {"list", "x"}}) << QByteArray("own")
                                  << QByteArray("session") << 400 << "类型";
    QTest::newRow("list name with a newline")
        << "boss" << p << QByteArray("/api/push")
        << body({{"mode", "price"}, {"name", "a\nb"}, {"list", QString::fromUtf8(priceList("苹果", "3.50"))}})
        << QByteArray("own") << QByteArray("session") << 400 << "控制字符";
    // 11 passes parsing but fails the range check with 422, while the string "2" fails parsing
    // with 400.
    QTest::newRow("repeat 11") << "boss" << p << QByteArray("/api/announce")
                               << body({{"text", "x"}, {"repeat", 11}}) << QByteArray("own")
                               << QByteArray("session") << 422 << "repeat";
    QTest::newRow("repeat as text") << "boss" << p << QByteArray("/api/announce")
                                    << body({{"text", "x"}, {"repeat", "2"}}) << QByteArray("own")
                                    << QByteArray("session") << 400 << "重复次数";
    // Whitespace-only text counts as blank.
    QTest::newRow("blank announcement")
        << "boss" << p << QByteArray("/api/announce") << body({{"text", "   "}, {"repeat", 1}})
        << QByteArray("own") << QByteArray("session") << 422 << "no text";
    QTest::newRow("announcement too long")
        << "boss" << p << QByteArray("/api/announce") << body({{"text", QString(501, u'长')}})
        << QByteArray("own") << QByteArray("session") << 422 << "longer";
    // A '/' or an MQTT wildcard such as '#' in a shop name would change the store topic, so these
    // get 400, as does a non-string.
    QTest::newRow("store with a slash")
        << "boss" << p << QByteArray("/api/announce") << body({{"text", "x"}, {"stores", QJsonArray{"a/b"}}})
        << QByteArray("own") << QByteArray("session") << 400 << "门店名";
    QTest::newRow("store wildcard") << "boss" << p << QByteArray("/api/announce")
                                    << body({{"text", "x"}, {"stores", QJsonArray{"#"}}}) << QByteArray("own")
                                    << QByteArray("session") << 400 << "门店名";
    QTest::newRow("store not a name")
        << "boss" << p << QByteArray("/api/announce") << body({{"text", "x"}, {"stores", QJsonArray{1}}})
        << QByteArray("own") << QByteArray("session") << 400 << "门店名";
    // 3 MiB of 'x' is answered 413.
    QTest::newRow("body too large") << "boss" << p << QByteArray("/api/check")
                                    << QByteArray(3 * 1024 * 1024, 'x') << QByteArray("own")
                                    << QByteArray("session") << 413 << "太大";
    QTest::newRow("report dates reversed")
        << "clerk" << g << QByteArray("/api/report?from=2026-03-02&to=2026-03-01") << QByteArray()
        << QByteArray("own") << QByteArray() << 400 << "日期";
    // A span of more than a year is refused with the same date error as reversed dates.
    QTest::newRow("report over a year")
        << "clerk" << g << QByteArray("/api/report?from=2024-01-01&to=2026-03-01") << QByteArray()
        << QByteArray("own") << QByteArray() << 400 << "日期";
    QTest::newRow("report not a date") << "clerk" << g << QByteArray("/api/report.csv?from=yesterday")
                                       << QByteArray() << QByteArray("own") << QByteArray() << 400 << "日期";
    QTest::newRow("unknown push") << "clerk" << g << QByteArray("/api/pushes/99999") << QByteArray()
                                  << QByteArray("own") << QByteArray() << 404 << "推送";
    QTest::newRow("unknown api") << "clerk" << g << QByteArray("/api/nothing") << QByteArray()
                                 << QByteArray("own") << QByteArray() << 404 << "接口";
    // A method the API does not support gets 405, even with a valid session and token.
    QTest::newRow("PUT") << "boss" << QByteArray("PUT") << QByteArray("/api/push") << goodList
                         << QByteArray("own") << QByteArray("session") << 405 << "不支持";
}

void HqConsoleTest::requests()
{
    QFETCH(QString, who);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, origin);
    QFETCH(QByteArray, token);
    QFETCH(int, status);
    QFETCH(QString, says);
    // "none" maps to an empty Who, so no cookie and no session token are sent.
    const Who w = who == "boss" ? m_boss : who == "clerk" ? m_clerk : Who{};
    // "clerk" becomes the clerk's token; other values pass through to post() unchanged.
    const QByteArray tokenValue = token == "clerk" ? m_clerk.csrf : token;
    Response r;
    if (method == "GET") {
        r = get(w, path);
    } else if (method == "POST") {
        r = post(w, path, content, origin, tokenValue);
    } else {
        // Other methods send the cookie, Origin and token directly, since get() and post() each
        // fix their own method.
        r = TestHttp::send(m_port, method, path,
                           {{"Cookie", w.cookie}, {"Origin", own()}, {"X-CSRF-Token", w.csrf}}, content);
    }
    QVERIFY2(r.status == status,
             qPrintable(QStringLiteral("%1: %2").arg(r.status).arg(QString::fromUtf8(r.body))));
    // The body must contain the expected fragment, e.g. an error word or a JSON key.
    QVERIFY2(QString::fromUtf8(r.body).contains(says), r.body.constData());
}

void HqConsoleTest::pushAppliedAndExported()
{
    const QByteArray list = priceList("西瓜", "1.98");
    // A relative count, so earlier tests' pushes do not matter.
    const int before = m_shop->applied;
    Response r = post(m_boss, "/api/push",
                      body({{"mode", "price"}, {"name", "周末报价"}, {"list", QString::fromUtf8(list)}}));
    QCOMPARE(r.status, 200);
    // JSON numbers come back as doubles; cast to qint64 below to build the URL.
    const double id = jsonOf(r).value("id").toDouble();
    // Waits for the shop to apply the push through the broker.
    QTRY_COMPARE_WITH_TIMEOUT(m_shop->applied, before + 1, 20000);
    // The shop's status says so, and the console shows it against the push.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QJsonArray pushes = jsonOf(get(m_clerk, "/api/pushes")).value("pushes").toArray();
            // Newest push first: index 0 must be this push, applied by 1 of its 1 target.
            const QJsonObject last = pushes.at(0).toObject();
            return last.value("id").toDouble() == id && last.value("applied").toInt() == 1 &&
                   last.value("targets").toInt() == 1;
        }(),
        20000);
    const QJsonObject shops = jsonOf(get(m_clerk, "/api/shops"));
    // The shop reports its applied price list as a key into the lists map, and that entry gives
    // the push name back.
    const QString sha =
        shops.value("shops").toArray().at(0).toObject().value("applied").toObject().value("price").toString();
    QCOMPARE(shops.value("lists").toObject().value(sha).toObject().value("name").toString(),
             QStringLiteral("周末报价"));
    // The list can be picked again.
    r = get(m_clerk, "/api/pushes/" + QByteArray::number(qint64(id)));
    // The stored list comes back byte for byte.
    QCOMPARE(jsonOf(r).value("list").toString().toUtf8(), list);
    QVERIFY(QString::fromUtf8(get(m_boss, "/api/audit").body).contains(QStringLiteral("周末报价")));

    // Plays, one of them a formula to a spreadsheet; the broker hands one of
    // them over twice, as after a lost acknowledgement.
    const QString formula = QStringLiteral("=HYPERLINK(\"http://x\",\"点我\")");
    // Three plays: a normal one, a text that starts like a spreadsheet formula, and a failed one
    // whose text starts with '+'.
    m_shop->play(QStringLiteral("报价"), QStringLiteral("西瓜一斤一块九毛八"));
    m_shop->play(QStringLiteral("文字"), formula);
    m_shop->play(QStringLiteral("文字"), QStringLiteral("+1 特价"), true, QStringLiteral("语音合成失败"));
    PlayRecord again;
    again.start = QDateTime::currentDateTime();
    again.tab = QStringLiteral("插播");
    again.text = QStringLiteral("重复投递");
    // A fixed id makes both publishes the same message; the CSV must hold it once.
    const QByteArray twice = ChainMessages::history(again, QStringLiteral("fixed-id-1"));
    m_shop->sync()->client()->publish(QStringLiteral("ostrevan/east/store/s1/history"), twice, false);
    m_shop->sync()->client()->publish(QStringLiteral("ostrevan/east/store/s1/history"), twice, false);

    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    QByteArray csv;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Polled until all four texts have been ingested, since they arrive asynchronously.
            csv = get(m_clerk, "/api/report.csv?from=" + today + "&to=" + today + "&shop=s1").body;
            return csv.contains("重复投递") && csv.contains("特价") && csv.contains("块九毛八") &&
                   csv.contains("HYPERLINK");
        }(),
        20000);
    // The byte order mark, then the quoted header columns.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF\"门店\",\"时间\""));
    QCOMPARE(csv.count("重复投递"), 1);
    // Text beginning with '=' is written with a leading apostrophe, so a spreadsheet shows it as
    // text, and its inner quotes are doubled as CSV needs.
    QVERIFY2(csv.contains("\"'=HYPERLINK(\"\"http://x\"\",\"\"点我\"\")\""), csv.constData());
    // A leading '+' gets the same prefix.
    QVERIFY(csv.contains("\"'+1 特价\""));
    // For the failed play, the result column is followed by its reason.
    QVERIFY(csv.contains("\"失败\",\"语音合成失败\""));
    r = get(m_clerk, "/api/report.csv?from=" + today + "&to=" + today);
    // Without a shop filter the CSV is still sent as a download.
    QVERIFY(r.header("content-disposition").startsWith("attachment;"));
    QCOMPARE(r.header("content-type"), QByteArray("text/csv; charset=utf-8"));

    const QJsonObject report =
        jsonOf(get(m_clerk, "/api/report?from=" + today + "&to=" + today + "&shop=s1"));
    // At least one failure from the failed play; >= allows for plays from other tests on the same
    // day.
    QVERIFY(report.value("totals").toObject().value("failures").toDouble() >= 1);
    const QByteArray svg = get(m_clerk, "/api/chart.svg?from=" + today + "&to=" + today).body;
    // The chart draws plays and failures as separate classes.
    QVERIFY(svg.startsWith("<svg") && svg.contains("class=\"plays\"") && svg.contains("class=\"failures\""));
}

void HqConsoleTest::malformedAndHostileMessages()
{
    // The malformed count before the test, so the check below is relative.
    const qint64 before = consoleState().value("ingest").toObject().value("malformed").toDouble();
    MqttClient *client = m_shop->sync()->client();
    const QString hostile = QStringLiteral("<img src=x onerror=alert(1)>");
    // Invalid JSON on history and a status whose online field is a string: two malformed messages
    // for s9.
    client->publish(QStringLiteral("ostrevan/east/store/s9/history"), "{not json", false);
    client->publish(QStringLiteral("ostrevan/east/store/s9/status"), R"({"online":"yes"})", true);
    ChainMessages::Status status;
    status.online = true;
    status.lastItem = hostile;
    status.lastError = QStringLiteral("\"'><script>alert(2)</script>");
    // A retained status with markup in the shop name and in its fields.
    client->publish(QStringLiteral("ostrevan/east/store/%1/status").arg(hostile),
                    ChainMessages::status(status), true);
    QTRY_VERIFY_WITH_TIMEOUT(
        consoleState().value("ingest").toObject().value("malformed").toDouble() >= before + 2, 20000);
    QJsonArray shops;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            shops = jsonOf(get(m_clerk, "/api/shops")).value("shops").toArray();
            for (const QJsonValue &v : shops)
                if (v.toObject().value("shop").toString() == hostile)
                    return true;
            return false;
        }(),
        20000);
    for (const QJsonValue &v : shops) {
        const QJsonObject s = v.toObject();
        QVERIFY(s.value("shop").toString() != QLatin1String("s9")); // stored nowhere
        if (s.value("shop").toString() == hostile)
            QCOMPARE(s.value("lastError").toString(), status.lastError); // kept as the text it is
    }
    // Cleared away again, so the other tests see their own shops.
    client->publish(QStringLiteral("ostrevan/east/store/s9/status"), QByteArray(), true);
}

void HqConsoleTest::brokerAway()
{
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    m_broker.stop();
    // Waits until the console itself reports the broker as disconnected.
    QTRY_VERIFY_WITH_TIMEOUT(!consoleState().value("broker").toObject().value("connected").toBool(), 20000);
    Response r = post(m_boss, "/api/announce", body({{"text", "代理不在"}}));
    // Announcing without a broker connection gets 502.
    QCOMPARE(r.status, 502);
    QVERIFY(QString::fromUtf8(r.body).contains("消息服务器"));
    // Spoken while the broker is away: kept by the shop, sent when it is back.
    QTRY_VERIFY_WITH_TIMEOUT(!m_shop->sync()->isOnline(), 20000);
    for (int i = 0; i < 3; ++i)
        m_shop->play(QStringLiteral("文字"), QStringLiteral("断线时播放%1").arg(i));
    QVERIFY2(m_broker.start(), qPrintable(m_broker.error()));
    QTRY_VERIFY_WITH_TIMEOUT(consoleState().value("broker").toObject().value("connected").toBool(), 30000);
    QByteArray csv;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The text filter is percent-encoded because it is not ASCII.
            csv = get(m_clerk, "/api/report.csv?from=" + today + "&to=" + today +
                                   "&text=" + QUrl::toPercentEncoding(QStringLiteral("断线时播放")))
                      .body;
            // Exactly 3: the whole backlog arrives, with no extra copies.
            return csv.count("断线时播放") == 3;
        }(),
        30000);
    // Each text appears once, so none was doubled when the backlog was resent.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(csv.count(QStringLiteral("断线时播放%1").arg(i).toUtf8()), 1);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // s1 must show as online again after reconnecting; the lambda returns false until s1
            // is found.
            for (const QJsonValue &v : jsonOf(get(m_clerk, "/api/shops")).value("shops").toArray())
                if (v.toObject().value("shop") == "s1")
                    return v.toObject().value("online").toBool();
            return false;
        }(),
        30000);
}

void HqConsoleTest::signInLimit()
{
    // Five wrong passwords for victim, each refused with 401.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(login("victim", QStringLiteral("guess-%1").arg(i)).status, 401);
    // Now even the right password waits.
    Response r = login("victim", "Victim-Password-1");
    // The sixth attempt is held back with 429 even with the right password.
    QCOMPARE(r.status, 429);
    // Retry-After gives a positive wait.
    QVERIFY(r.header("retry-after").toInt() > 0);
    QVERIFY(QString::fromUtf8(r.body).contains("太多"));
    // Sessions already open go on.
    QCOMPARE(get(m_boss, "/api/shops").status, 200);
    // Once the window has passed, the right password works.
    m_skew += 5 * 60 * 1000 + 1000;
    r = login("victim", "Victim-Password-1");
    QCOMPARE(r.status, 200);
}

void HqConsoleTest::consoleSettings()
{
    struct Case
    {
        QByteArray ini;
        QString error; // a part of it; empty: usable
    };
    // Each ini is written over the same file and read back; error() must be empty or contain the
    // fragment.
    const Case cases[] = {
        {"", ""},
        {"[console]\nListen=127.0.0.1\nPort=0\n", ""},
        {"[console]\nListen=::1\n", ""},
        // Passwords and cookies never cross a network in the clear.
        {"[console]\nListen=0.0.0.0\n", "HTTPS"},
        {"[console]\nListen=192.168.1.5\n", "HTTPS"},
        {"[console]\nListen=0.0.0.0\nCertFile=c.pem\nKeyFile=k.pem\n", ""},
        {"[console]\nCertFile=c.pem\n", "go together"},
        {"[console]\nListen=shop.example.com\n", "IP address"},
        {"[console]\nPort=70000\n", "Port"},
        {"[console]\nPort=http\n", "Port"},
        {"[database]\nUrl=mysql://x/y\n", "postgresql://"},
        {"[database]\nUrl=postgresql://u:p@127.0.0.1:5432/hq\n", ""},
    };
    for (const Case &c : cases) {
        const QString path = m_dir.filePath("settings.ini");
        QFile f(path);
        // Truncate, so a shorter ini leaves no tail of the previous one.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.ini);
        f.close();
        // read() reports problems through error() rather than failing.
        const ConsoleConfig config = ConsoleConfig::read(path);
        QVERIFY2(c.error.isEmpty() ? config.error().isEmpty() : config.error().contains(c.error),
                 qPrintable(QString::fromUtf8(c.ini) + " -> " + config.error()));
        // Whatever the content, the SQLite path is ostrevan-hq.db beside the ini.
        QCOMPARE(config.sqlitePath(), m_dir.filePath("ostrevan-hq.db"));
    }
}

QTEST_GUILESS_MAIN(HqConsoleTest)
#include "tst_hq_console.moc"
