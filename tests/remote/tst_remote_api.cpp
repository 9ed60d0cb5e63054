/*
 * Tests RemoteApi::handle with a recording backend, a RemotePhones store and a RemotePairing, all
 * rebuilt by init before every test and torn down in reverse order by cleanup. init pairs one
 * phone and revokes a second, so each test has a live session, its CSRF token and a dead session
 * to work with. A table-driven test sends requests that differ in cookie, method, path, body and
 * header overrides, and checks the status and exactly which backend call, if any, came out.
 * Further tests cover the pairing cookie and one-time code, the lockout after rapid wrong codes
 * timed by the FakeClock, what the phone file keeps across a restart, and the fields of the state
 * reply.
 */
#include "FakeRemoteBackend.h"
#include "support/FakeClock.h"
#include "support/TestLocations.h"

#include "remote/RemoteApi.h"
#include "remote/RemotePairing.h"
#include "remote/RemotePhones.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Selects the cookie that requests() adds: none, the paired phone's session, or the revoked one.
enum class Who { Unpaired, Paired, Revoked };

// Every request() carries these host and origin values; the rows that test host and origin checks
// replace them.
const QByteArray kHost = "127.0.0.1:8686";
const QByteArray kOrigin = "http://127.0.0.1:8686";
// Stands for "the session's own token" in the table.
const QByteArray kOwnCsrf = "<own>";

// A body that is not a JSON object gives an empty object, so later lookups read as empty strings
// or false.
QJsonObject bodyOf(const RemoteReply &reply)
{
    return QJsonDocument::fromJson(reply.body).object();
}

} // namespace

class TestRemoteApi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requests_data();
    void requests();
    void pairingGivesAStrictCookieAndSpendsTheCode();
    void fiveWrongCodesLockPairingForTenMinutes();
    void wrongCodesSpreadOverMinutesDoNotLock();
    void pairingsSurviveARestartWithoutTheTokenOnDisk();
    void stateCarriesWhatThePhoneShows();

private:
    // Builds a request with matching host and origin and a JSON content type, but no cookie, so it
    // acts as an unpaired phone until a cookie is added.
    RemoteRequest request(const QByteArray &method, const QString &path, const QByteArray &body = {}) const;
    RemoteReply pairWith(const QString &code, const QString &name = QStringLiteral("店长"));

    // Declared in construction order; cleanup resets them in the reverse order.
    std::unique_ptr<TestLocations> m_locations;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<FakeRemoteBackend> m_backend;
    std::unique_ptr<RemotePhones> m_phones;
    std::unique_ptr<RemotePairing> m_pairing;
    std::unique_ptr<RemoteApi> m_api;
    QByteArray m_token;   // the paired phone's session
    QByteArray m_csrf;    // and its CSRF token
    QByteArray m_revoked; // a session that was revoked
};

void TestRemoteApi::init()
{
    // Created first and destroyed last, so it outlives every object that uses
    // RemotePhones::defaultPath() or the log file.
    m_locations = std::make_unique<TestLocations>();
    m_clock = std::make_unique<FakeClock>();
    m_backend = std::make_unique<FakeRemoteBackend>();
    // Only the Price mode lists this plan, so "paired plan" is accepted and "plan of another mode"
    // is refused.
    m_backend->m_status.plans[size_t(Mode::Price)] = QStringList{QStringLiteral("周末特价")};
    m_phones = std::make_unique<RemotePhones>(RemotePhones::defaultPath());
    m_pairing = std::make_unique<RemotePairing>();
    m_api = std::make_unique<RemoteApi>(m_backend.get(), m_phones.get(), m_pairing.get());
    RemotePhones::Phone phone;
    // add returns the session token and fills `phone`, including its id and CSRF token.
    m_token = m_phones->add(QStringLiteral("收银台"), &phone);
    m_csrf = phone.csrf;
    RemotePhones::Phone gone;
    m_revoked = m_phones->add(QStringLiteral("旧手机"), &gone);
    // The revoked phone's token must afterwards give 401, and the phone must be missing from the
    // stored file.
    QVERIFY(m_phones->revoke(gone.id));
}

void TestRemoteApi::cleanup()
{
    // m_api holds raw pointers to the backend, phones and pairing objects, so it must go before
    // them.
    m_api.reset();
    m_pairing.reset();
    m_phones.reset();
    m_backend.reset();
    m_clock.reset();
    m_locations.reset();
}

RemoteRequest TestRemoteApi::request(const QByteArray &method, const QString &path,
                                     const QByteArray &body) const
{
    RemoteRequest r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.headers = {{"host", kHost}, {"origin", kOrigin}, {"content-type", "application/json"}};
    return r;
}

RemoteReply TestRemoteApi::pairWith(const QString &code, const QString &name)
{
    // Sends {"code":…,"name":…} as compact JSON with the default headers and no cookie.
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("name"), name}})
            .toJson(QJsonDocument::Compact);
    return m_api->handle(request("POST", QStringLiteral("/api/pair"), body));
}

void TestRemoteApi::requests_data()
{
    QTest::addColumn<Who>("who");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // Header overrides: "name: value" lines; a name with no value drops the header.
    QTest::addColumn<QByteArrayList>("headers");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("call"); // what reaches the program; empty: nothing

    // The source in the expected call is built from the paired phone's name.
    const QByteArray hello = QStringLiteral(R"({"text":"请3号收银台的顾客到服务台","repeat":2})").toUtf8();
    const QString helloCall = QStringLiteral("announce 请3号收银台的顾客到服务台 x2 by 手机“收银台”");
    // 500 characters is the largest text that passes; 501 gives 400.
    const QByteArray longest = QStringLiteral(R"({"text":"%1"})").arg(QString(500, u'好')).toUtf8();
    const QByteArray tooLong = QStringLiteral(R"({"text":"%1"})").arg(QString(501, u'好')).toUtf8();
    // requests() swaps kOwnCsrf for the paired phone's real CSRF token.
    const QByteArray withCsrf = "x-csrf-token: " + kOwnCsrf;
    const QByteArrayList own{withCsrf};

    // The page's files are open to all, the state only to a paired phone.
    QTest::newRow("unpaired page") << Who::Unpaired << QByteArray("GET") << "/" << QByteArray()
                                   << QByteArrayList{} << 200 << "";
    QTest::newRow("unpaired script") << Who::Unpaired << QByteArray("GET") << "/app.js" << QByteArray()
                                     << QByteArrayList{} << 200 << "";
    // A path that climbs out of the page's files gives 404 and not a file.
    QTest::newRow("unpaired unknown file") << Who::Unpaired << QByteArray("GET") << "/../settings.xml"
                                           << QByteArray() << QByteArrayList{} << 404 << "";
    // /api/session answers 200 even without a cookie, unlike /api/state.
    QTest::newRow("unpaired session") << Who::Unpaired << QByteArray("GET") << "/api/session" << QByteArray()
                                      << QByteArrayList{} << 200 << "";
    QTest::newRow("unpaired state") << Who::Unpaired << QByteArray("GET") << "/api/state" << QByteArray()
                                    << QByteArrayList{} << 401 << "";
    // A valid CSRF header without a session cookie still gives 401.
    QTest::newRow("unpaired announce")
        << Who::Unpaired << QByteArray("POST") << "/api/announce" << hello << own << 401 << "";
    QTest::newRow("unpaired control")
        << Who::Unpaired << QByteArray("POST") << "/api/control"
        << QByteArray(R"({"mode":"price","action":"stop"})") << own << 401 << "";

    QTest::newRow("paired state") << Who::Paired << QByteArray("GET") << "/api/state" << QByteArray()
                                  << QByteArrayList{} << 200 << "";
    QTest::newRow("paired announce") << Who::Paired << QByteArray("POST") << "/api/announce" << hello << own
                                     << 200 << helloCall;
    // With no "repeat" in the body, the call is made with a repeat of 1.
    QTest::newRow("paired announce 500 chars")
        << Who::Paired << QByteArray("POST") << "/api/announce" << longest << own << 200
        << QStringLiteral("announce %1 x1 by 手机“收银台”").arg(QString(500, u'好'));
    QTest::newRow("paired stop price")
        << Who::Paired << QByteArray("POST") << "/api/control"
        << QByteArray(R"({"mode":"price","action":"stop"})") << own << 200 << "control price stop";
    QTest::newRow("paired play timer")
        << Who::Paired << QByteArray("POST") << "/api/control"
        << QByteArray(R"({"mode":"timer","action":"play"})") << own << 200 << "control timer play";
    QTest::newRow("paired plan") << Who::Paired << QByteArray("POST") << "/api/plan"
                                 << QStringLiteral(R"({"mode":"price","name":"周末特价"})").toUtf8() << own
                                 << 200 << "plan price 周末特价";
    QTest::newRow("paired music next") << Who::Paired << QByteArray("POST") << "/api/music"
                                       << QByteArray(R"({"action":"next"})") << own << 200 << "music next";
    QTest::newRow("paired volume") << Who::Paired << QByteArray("POST") << "/api/music"
                                   << QByteArray(R"({"action":"volume","volume":30})") << own << 200
                                   << "volume 30";

    // A revoked phone is a stranger again.
    QTest::newRow("revoked state") << Who::Revoked << QByteArray("GET") << "/api/state" << QByteArray()
                                   << QByteArrayList{} << 401 << "";
    QTest::newRow("revoked announce")
        << Who::Revoked << QByteArray("POST") << "/api/announce" << hello << own << 401 << "";

    // Cross-site requests: the cookie alone opens nothing.
    QTest::newRow("csrf token missing")
        << Who::Paired << QByteArray("POST") << "/api/announce" << hello << QByteArrayList{} << 403 << "";
    QTest::newRow("csrf token wrong") << Who::Paired << QByteArray("POST") << "/api/announce" << hello
                                      << QByteArrayList{"x-csrf-token: abc"} << 403 << "";
    QTest::newRow("origin of another site")
        << Who::Paired << QByteArray("POST") << "/api/announce" << hello
        << QByteArrayList{withCsrf, "origin: http://evil.example"} << 403 << "";
    // A line with no colon deletes the header, so this request has no origin at all.
    QTest::newRow("origin missing") << Who::Paired << QByteArray("POST") << "/api/announce" << hello
                                    << QByteArrayList{withCsrf, "origin"} << 403 << "";
    // The scheme is part of the origin match: an https origin on a plain request is refused.
    QTest::newRow("origin of https page")
        << Who::Paired << QByteArray("POST") << "/api/announce" << hello
        << QByteArrayList{withCsrf, "origin: https://127.0.0.1:8686"} << 403 << "";
    QTest::newRow("fetch from another site")
        << Who::Paired << QByteArray("POST") << "/api/announce" << hello
        << QByteArrayList{withCsrf, "sec-fetch-site: cross-site"} << 403 << "";
    // Only a JSON content type is accepted; a form post gives 415 even when token and origin are
    // right.
    QTest::newRow("form post") << Who::Paired << QByteArray("POST") << "/api/announce" << hello
                               << QByteArrayList{withCsrf, "content-type: application/x-www-form-urlencoded"}
                               << 415 << "";
    // A foreign host gives 421 even when the origin agrees with it.
    QTest::newRow("host re-pointed by dns")
        << Who::Paired << QByteArray("POST") << "/api/announce" << hello
        << QByteArrayList{withCsrf, "host: evil.example:8686", "origin: http://evil.example:8686"} << 421
        << "";
    // The host check also covers the page files, which are otherwise open to anyone.
    QTest::newRow("host re-pointed page") << Who::Unpaired << QByteArray("GET") << "/" << QByteArray()
                                          << QByteArrayList{"host: evil.example:8686"} << 421 << "";
    // Pairing checks the origin too, before the code is even looked at.
    QTest::newRow("pair from another site")
        << Who::Unpaired << QByteArray("POST") << "/api/pair" << QByteArray(R"({"code":"000000"})")
        << QByteArrayList{"origin: http://evil.example"} << 403 << "";

    // Bad input.
    QTest::newRow("empty text") << Who::Paired << QByteArray("POST") << "/api/announce"
                                << QByteArray(R"({"text":""})") << own << 400 << "";
    QTest::newRow("blank text") << Who::Paired << QByteArray("POST") << "/api/announce"
                                << QByteArray(R"({"text":" \n\t "})") << own << 400 << "";
    QTest::newRow("text 501 chars") << Who::Paired << QByteArray("POST") << "/api/announce" << tooLong << own
                                    << 400 << "";
    QTest::newRow("text not a string") << Who::Paired << QByteArray("POST") << "/api/announce"
                                       << QByteArray(R"({"text":42})") << own << 400 << "";
    // The JSON escape decodes to a control character inside the text, which gives 400.
    QTest::newRow("text with control char") << Who::Paired << QByteArray("POST") << "/api/announce"
                                            << QByteArray("{\"text\":\"a\\u0007b\"}") << own << 400 << "";
    QTest::newRow("repeat 0") << Who::Paired << QByteArray("POST") << "/api/announce"
                              << QByteArray(R"({"text":"hi","repeat":0})") << own << 400 << "";
    QTest::newRow("repeat 11") << Who::Paired << QByteArray("POST") << "/api/announce"
                               << QByteArray(R"({"text":"hi","repeat":11})") << own << 400 << "";
    // repeat must be a JSON integer from 1 to 10; a fraction or a string gives 400.
    QTest::newRow("repeat 2.5") << Who::Paired << QByteArray("POST") << "/api/announce"
                                << QByteArray(R"({"text":"hi","repeat":2.5})") << own << 400 << "";
    QTest::newRow("repeat as text") << Who::Paired << QByteArray("POST") << "/api/announce"
                                    << QByteArray(R"({"text":"hi","repeat":"2"})") << own << 400 << "";
    QTest::newRow("malformed json") << Who::Paired << QByteArray("POST") << "/api/announce"
                                    << QByteArray(R"({"text":"hi")") << own << 400 << "";
    QTest::newRow("json array") << Who::Paired << QByteArray("POST") << "/api/announce"
                                << QByteArray(R"(["hi"])") << own << 400 << "";
    // A 20000-byte body gives 413, no matter what it contains.
    QTest::newRow("body too long") << Who::Paired << QByteArray("POST") << "/api/announce"
                                   << QByteArray(20000, ' ') << own << 413 << "";
    QTest::newRow("unknown mode") << Who::Paired << QByteArray("POST") << "/api/control"
                                  << QByteArray(R"({"mode":"radio","action":"play"})") << own << 400 << "";
    QTest::newRow("unknown action") << Who::Paired << QByteArray("POST") << "/api/control"
                                    << QByteArray(R"({"mode":"text","action":"rewind"})") << own << 400 << "";
    // The plan name must be one that the status lists for that mode, so a path-like name gives
    // 400.
    QTest::newRow("unknown plan") << Who::Paired << QByteArray("POST") << "/api/plan"
                                  << QByteArray(R"({"mode":"price","name":"../../settings"})") << own << 400
                                  << "";
    QTest::newRow("plan of another mode")
        << Who::Paired << QByteArray("POST") << "/api/plan"
        << QStringLiteral(R"({"mode":"text","name":"周末特价"})").toUtf8() << own << 400 << "";
    QTest::newRow("volume 101") << Who::Paired << QByteArray("POST") << "/api/music"
                                << QByteArray(R"({"action":"volume","volume":101})") << own << 400 << "";
    QTest::newRow("music action unknown") << Who::Paired << QByteArray("POST") << "/api/music"
                                          << QByteArray(R"({"action":"louder"})") << own << 400 << "";
    // An unknown /api/ path gives 404, while a known path with the wrong method gives 405.
    QTest::newRow("unknown api") << Who::Paired << QByteArray("POST") << "/api/shutdown" << QByteArray("{}")
                                 << own << 404 << "";
    QTest::newRow("put") << Who::Paired << QByteArray("PUT") << "/api/announce" << hello << own << 405 << "";
    QTest::newRow("post to a page") << Who::Paired << QByteArray("POST") << "/" << hello << own << 405 << "";
}

void TestRemoteApi::requests()
{
    QFETCH(Who, who);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArrayList, headers);
    QFETCH(int, status);
    QFETCH(QString, call);

    RemoteRequest r = request(method, path, body);
    // The paired cookie puts another cookie first, so the session has to be found among several.
    if (who == Who::Paired)
        r.headers << qMakePair(QByteArray("cookie"), "theme=dark; ostrevan_session=" + m_token);
    else if (who == Who::Revoked)
        r.headers << qMakePair(QByteArray("cookie"), "ostrevan_session=" + m_revoked);
    for (const QByteArray &line : headers) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = colon < 0 ? line : line.left(colon);
        r.headers.removeIf([&](const auto &h) { return h.first == name; });
        if (colon >= 0) {
            QByteArray value = line.mid(colon + 1).trimmed();
            if (value == kOwnCsrf)
                value = m_csrf;
            r.headers << qMakePair(name, value);
        }
    }

    const RemoteReply reply = m_api->handle(r);
    QCOMPARE(reply.status, status);
    // An empty expected call means the backend recorded nothing, so a refused request never
    // reaches the program.
    QCOMPARE(m_backend->calls.join(u'\n'), call);
    // Every /api/ reply must be JSON, and every one that is not 200 must carry a non-empty
    // "error".
    if (path.startsWith(QLatin1String("/api/"))) {
        QVERIFY(reply.contentType.startsWith("application/json"));
        if (status != 200)
            QVERIFY2(!bodyOf(reply).value(QStringLiteral("error")).toString().isEmpty(),
                     reply.body.constData());
    }
}

void TestRemoteApi::pairingGivesAStrictCookieAndSpendsTheCode()
{
    const QString code = m_pairing->code();
    QCOMPARE(code.size(), 6);
    // Counts codeChanged from here on; a successful pairing must emit it exactly once.
    QSignalSpy codes(m_pairing.get(), &RemotePairing::codeChanged);
    // The name has spaces around it and a control character inside it; the session must report it
    // without them.
    const RemoteReply reply = pairWith(code, QStringLiteral("  店长\u0001的手机  "));
    QCOMPARE(reply.status, 200);
    const QByteArray cookie = reply.header("set-cookie");
    QVERIFY2(cookie.startsWith("ostrevan_session="), cookie.constData());
    QVERIFY(cookie.contains("HttpOnly"));
    QVERIFY(cookie.contains("SameSite=Strict"));
    QVERIFY(!cookie.contains("Secure")); // plain HTTP: a Secure cookie would never come back
    // 17 is the length of "ostrevan_session="; the token runs from there to the first ';'.
    const QByteArray token = cookie.mid(17, cookie.indexOf(';') - 17);
    QCOMPARE(token.size(), 43);

    // The code was used once: the PC shows a new one and the old one fails.
    QCOMPARE(codes.count(), 1);
    QCOMPARE(pairWith(code).status, 403);

    // The new session works, under the name the phone gave (cleaned).
    RemoteRequest session = request("GET", QStringLiteral("/api/session"));
    session.headers << qMakePair(QByteArray("cookie"), "ostrevan_session=" + token);
    const QJsonObject answer = bodyOf(m_api->handle(session));
    QCOMPARE(answer.value(QStringLiteral("paired")).toBool(), true);
    QCOMPARE(answer.value(QStringLiteral("name")).toString(), QStringLiteral("店长的手机"));
    QCOMPARE(answer.value(QStringLiteral("csrf")).toString(),
             bodyOf(reply).value(QStringLiteral("csrf")).toString());

    // Over HTTPS the cookie is Secure.
    RemoteRequest overTls = request("POST", QStringLiteral("/api/pair"),
                                    QByteArray(R"({"code":")") + m_pairing->code().toLatin1() + "\"}");
    overTls.https = true;
    overTls.headers.removeIf([](const auto &h) { return h.first == "origin"; });
    overTls.headers << qMakePair(QByteArray("origin"), "https://" + kHost);
    const RemoteReply tls = m_api->handle(overTls);
    QCOMPARE(tls.status, 200);
    QVERIFY(tls.header("set-cookie").contains("; Secure"));
}

void TestRemoteApi::fiveWrongCodesLockPairingForTenMinutes()
{
    const QString right = m_pairing->code();
    // Picks any six-digit code that differs from the one shown.
    const QString wrong =
        right == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // Four wrong codes 5 s apart get 403; the fifth within this window locks pairing and gets 429
    // with retryAfter 600.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(pairWith(wrong).status, 403);
        m_clock->advance(5000);
    }
    const RemoteReply fifth = pairWith(wrong);
    QCOMPARE(fifth.status, 429);
    QCOMPARE(bodyOf(fifth).value(QStringLiteral("retryAfter")).toInt(), 600);
    // Locked: even the right code is refused, for every phone.
    QCOMPARE(pairWith(right).status, 429);
    // 599 s after the lock, pairing is still refused; one more second makes it exactly 600 s and
    // the right code works.
    m_clock->advance(9 * 60 * 1000 + 59 * 1000);
    QCOMPARE(pairWith(right).status, 429);
    m_clock->advance(1000);
    QCOMPARE(pairWith(right).status, 200);
    // Two phones: the one from init and the new one. The revoked phone is not counted.
    QCOMPARE(m_phones->phones().size(), 2);
    QVERIFY(QFile(m_locations->logFile()).exists());
    QFile log(m_locations->logFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The lock must leave a line in the log file.
    QVERIFY(log.readAll().contains("pairing locked for 600 s"));
}

void TestRemoteApi::wrongCodesSpreadOverMinutesDoNotLock()
{
    const QString right = m_pairing->code();
    const QString wrong =
        right == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // Twelve wrong codes 15 s apart never lock, and the right code still pairs afterwards.
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(pairWith(wrong).status, 403);
        m_clock->advance(15 * 1000); // four a minute
    }
    QCOMPARE(pairWith(right).status, 200);
    // Malformed codes count as wrong ones.
    for (const char *guess : {"", "12345", "1234567", "abcdef", "00000\u0660"})
        pairWith(QString::fromUtf8(guess));
    QCOMPARE(pairWith(m_pairing->code()).status, 429);
}

void TestRemoteApi::pairingsSurviveARestartWithoutTheTokenOnDisk()
{
    // The stored file keeps the live phone's name, but neither session token nor the revoked
    // phone.
    QFile file(RemotePhones::defaultPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(!stored.contains(m_token));
    QVERIFY(!stored.contains(m_revoked));
    QVERIFY(stored.contains("收银台"));
    QVERIFY(!stored.contains("旧手机"));

    // A fresh store loaded from the same file still finds the live token and its CSRF token,
    // although the token itself is not in the file.
    RemotePhones restarted(RemotePhones::defaultPath());
    QCOMPARE(restarted.phones().size(), 1);
    QVERIFY(restarted.find(m_token));
    QCOMPARE(restarted.find(m_token)->csrf, m_csrf);
    QVERIFY(!restarted.find(m_revoked));
    // An empty token matches no phone.
    QVERIFY(!restarted.find(QByteArray()));

    // A damaged file pairs nobody and harms nothing.
    file.close();
    // Overwrites the file with cut-off JSON holding a short hash and a non-object entry; loading
    // it must give no phones.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[{\"id\":\"x\",\"tokenSha256\":\"short\"}, 7, ");
    file.close();
    RemotePhones damaged(RemotePhones::defaultPath());
    QVERIFY(damaged.phones().isEmpty());
    QVERIFY(!damaged.find(m_token));
}

void TestRemoteApi::stateCarriesWhatThePhoneShows()
{
    // status() returns this member as it is, so setting it decides what /api/state reports.
    RemoteStatus &s = m_backend->m_status;
    s.modes = {PlayState::Playing, PlayState::Paused, PlayState::Stopped};
    s.nowPlaying = QStringLiteral("<b>本店今天提前半小时打烊</b>");
    s.nextTask = QStringLiteral("午间特价");
    s.nextTaskTime = QStringLiteral("12:00:00");
    s.missed = QStringList{QStringLiteral("早间问候")};
    s.cloudVoice = true;
    s.cloudProblem = QStringLiteral("云端语音连接失败");
    PlayRecord failed;
    failed.start = QDateTime(QDate(2025, 6, 4), QTime(9, 30));
    failed.tab = QStringLiteral("插播");
    failed.text = QStringLiteral("走失儿童");
    failed.result = PlayRecord::Result::Failed;
    failed.reason = QStringLiteral("语音合成失败");
    s.history = {failed};

    RemoteRequest r = request("GET", QStringLiteral("/api/state"));
    r.headers << qMakePair(QByteArray("cookie"), "ostrevan_session=" + m_token);
    const RemoteReply reply = m_api->handle(r);
    QCOMPARE(reply.status, 200);
    // The state reply must not be cached.
    QCOMPARE(reply.header("cache-control"), QByteArray("no-store"));
    const QJsonObject o = bodyOf(reply);
    QCOMPARE(o.value(QStringLiteral("modes")).toObject().value(QStringLiteral("text")).toString(),
             QStringLiteral("playing"));
    QCOMPARE(o.value(QStringLiteral("modes")).toObject().value(QStringLiteral("price")).toString(),
             QStringLiteral("paused"));
    QCOMPARE(o.value(QStringLiteral("nowPlaying")).toString(),
             s.nowPlaying); // data, shown as text by the page
    QCOMPARE(o.value(QStringLiteral("nextTaskTime")).toString(), QStringLiteral("12:00:00"));
    QCOMPARE(o.value(QStringLiteral("cloudProblem")).toString(), s.cloudProblem);
    const QJsonObject row = o.value(QStringLiteral("history")).toArray().first().toObject();
    QCOMPARE(row.value(QStringLiteral("failed")).toBool(), true);
    // The history time is the start time formatted as hours, minutes and seconds, without the
    // date.
    QCOMPARE(row.value(QStringLiteral("time")).toString(), QStringLiteral("09:30:00"));
    QCOMPARE(row.value(QStringLiteral("reason")).toString(), QStringLiteral("语音合成失败"));
    // Plans are grouped by mode name, here the one price plan set in init.
    QCOMPARE(o.value(QStringLiteral("plans"))
                 .toObject()
                 .value(QStringLiteral("price"))
                 .toArray()
                 .first()
                 .toString(),
             QStringLiteral("周末特价"));
}

QTEST_GUILESS_MAIN(TestRemoteApi)
#include "tst_remote_api.moc"
