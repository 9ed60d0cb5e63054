/*
 * Tests RemoteServer on loopback with real Qt network clients. init() gives each test a fresh
 * server over a FakeRemoteBackend, a phone list and a pairing, started on port 0, and cleanup()
 * tears them down in the reverse order. send() makes one HTTP request and waits for its answer.
 * pair() uses send() to pair a phone and pulls out the session cookie and CSRF token. openLive()
 * opens the WebSocket at /api/live with that cookie and a chosen Origin. The tests then pass the
 * cookie and token to /api/state and /api/control, and watch what arrives on the live socket.
 */
#include "FakeRemoteBackend.h"
#include "support/TestLocations.h"

#include "remote/RemotePairing.h"
#include "remote/RemotePhones.h"
#include "remote/RemoteServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QWebSocket>
#include <QtTest>

#include <memory>

// The server on loopback: the page and the API over real HTTP, the live
// updates over a real WebSocket, and a port that is taken.
class TestRemoteServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void servesThePageAndPairsOverHttp();
    void livePagesSeeChangesAndLoseARevokedSession();
    void liveConnectionsOfStrangersAreClosed();
    void aTakenPortIsReportedAndNothingElseHarmed();
    void httpsWithTheShopsOwnCertificate();

private:
    // A status of 0 means no HTTP status arrived, for example on a timeout or a connection error.
    // The reply pointer is only good until deleteLater takes effect.
    struct Answer
    {
        int status = 0;
        QByteArray body;
        QNetworkReply *reply = nullptr;
    };
    // Every request carries the server's own base as its Origin. A Content-Type of JSON is set
    // only for a non-null body, and the default {} is null, so plain GETs go without one.
    Answer send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                const QByteArray &cookie = {}, const QByteArray &csrf = {});
    // Pairs a phone over HTTP; returns the cookie pair and the CSRF token.
    QPair<QByteArray, QByteArray> pair();
    // Returns as soon as the handshake is started. Callers spy on the socket's signals to see what
    // happens next.
    std::unique_ptr<QWebSocket> openLive(const QByteArray &cookie, const QString &origin);

    // The members are created in init() in this order and reset in cleanup() in the reverse order.
    // The server therefore goes before the phones, pairing and backend it was given pointers to.
    std::unique_ptr<TestLocations> m_locations;
    std::unique_ptr<FakeRemoteBackend> m_backend;
    std::unique_ptr<RemotePhones> m_phones;
    std::unique_ptr<RemotePairing> m_pairing;
    std::unique_ptr<RemoteServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_net;
    QString m_base;
};

void TestRemoteServer::init()
{
    m_locations = std::make_unique<TestLocations>();
    m_backend = std::make_unique<FakeRemoteBackend>();
    m_phones = std::make_unique<RemotePhones>(RemotePhones::defaultPath());
    m_pairing = std::make_unique<RemotePairing>();
    m_server = std::make_unique<RemoteServer>(m_backend.get(), m_phones.get(), m_pairing.get());
    RemoteConfig config;
    config.enabled = true;
    // Port 0 lets the system pick a free port. port() then reports the one chosen, and the test
    // builds its URLs from it.
    config.port = 0;
    config.addresses = QStringList{QStringLiteral("127.0.0.1")};
    QCOMPARE(m_server->start(config), QString());
    QVERIFY(m_server->listening());
    m_base = QStringLiteral("http://127.0.0.1:%1").arg(m_server->port());
    QCOMPARE(m_server->urls(), QStringList{m_base + u'/'});
    m_net = std::make_unique<QNetworkAccessManager>();
    m_net->setCookieJar(nullptr); // cookies are sent by hand, as the test says
}

void TestRemoteServer::cleanup()
{
    m_net.reset();
    m_server.reset();
    m_pairing.reset();
    m_phones.reset();
    m_backend.reset();
    m_locations.reset();
}

TestRemoteServer::Answer TestRemoteServer::send(const QByteArray &method, const QString &path,
                                                const QByteArray &body, const QByteArray &cookie,
                                                const QByteArray &csrf)
{
    QNetworkRequest request(QUrl(m_base + path));
    // Manual cookie save control keeps a reply's Set-Cookie from being stored. Each request
    // therefore carries only the cookie passed in.
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Origin", m_base.toLatin1());
    if (!body.isNull())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    if (!csrf.isEmpty())
        request.setRawHeader("X-CSRF-Token", csrf);
    QNetworkReply *reply = m_net->sendCustomRequest(request, method, body);
    // The spy is made before isFinished() is checked, so a finish in between cannot be missed. An
    // already finished reply is not waited on at all.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.reply = reply;
    // Deletion is deferred to the event loop. Callers can still read the reply's headers, as
    // pair() does, before they next wait.
    reply->deleteLater();
    return answer;
}

QPair<QByteArray, QByteArray> TestRemoteServer::pair()
{
    // Builds the JSON body by hand from the current pairing code and a phone name. The name is
    // what the server keeps for this phone.
    const Answer answer =
        send("POST", QStringLiteral("/api/pair"),
             QByteArray(R"({"code":")") + m_pairing->code().toLatin1() + R"(","name":"店长"})");
    // Any failure gives an empty pair, which the tests catch with QVERIFY(!cookie.isEmpty()) or a
    // 401.
    if (answer.status != 200)
        return {};
    // Set-Cookie reads like "name=value; HttpOnly; ...", and the text before the first ';' is the
    // "name=value" a Cookie header needs. With no ';', indexOf gives -1 and left(-1) keeps the
    // whole header.
    const QByteArray setCookie = answer.reply->rawHeader("Set-Cookie");
    return {
        setCookie.left(setCookie.indexOf(';')),
        QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("csrf")).toString().toLatin1()};
}

std::unique_ptr<QWebSocket> TestRemoteServer::openLive(const QByteArray &cookie, const QString &origin)
{
    // The origin given to QWebSocket is sent as the Origin header of the handshake. This lets a
    // test pose as another site.
    auto socket = std::make_unique<QWebSocket>(origin);
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live").arg(m_server->port())));
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    socket->open(request);
    return socket;
}

void TestRemoteServer::servesThePageAndPairsOverHttp()
{
    const Answer page = send("GET", QStringLiteral("/"));
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains("手机遥控"));
    // The page must come with a Content-Security-Policy limited to its own origin and must refuse
    // to be framed.
    QVERIFY(page.reply->rawHeader("Content-Security-Policy").contains("default-src 'self'"));
    QCOMPARE(page.reply->rawHeader("X-Frame-Options"), QByteArray("DENY"));
    QCOMPARE(send("GET", QStringLiteral("/app.js")).status, 200);

    // Before pairing, the state API answers 401.
    QCOMPARE(send("GET", QStringLiteral("/api/state")).status, 401);
    const auto [cookie, csrf] = pair();
    QVERIFY(!cookie.isEmpty());
    QCOMPARE(send("GET", QStringLiteral("/api/state"), {}, cookie).status, 200);
    // The control call needs both the cookie and the CSRF token. The fake backend records it as
    // one line of text.
    QCOMPARE(send("POST", QStringLiteral("/api/control"), R"({"mode":"price","action":"stop"})", cookie, csrf)
                 .status,
             200);
    QCOMPARE(m_backend->calls, QStringList{QStringLiteral("control price stop")});
    // Refused by the program: the phone hears why.
    m_backend->refusal = QStringLiteral("报价列表是空的");
    const Answer refused =
        send("POST", QStringLiteral("/api/control"), R"({"mode":"price","action":"play"})", cookie, csrf);
    QCOMPARE(refused.status, 409);
    QCOMPARE(QJsonDocument::fromJson(refused.body).object().value(QStringLiteral("error")).toString(),
             QStringLiteral("报价列表是空的"));
}

void TestRemoteServer::livePagesSeeChangesAndLoseARevokedSession()
{
    const auto [cookie, csrf] = pair();
    std::unique_ptr<QWebSocket> live = openLive(cookie, m_base);
    QSignalSpy messages(live.get(), &QWebSocket::textMessageReceived);
    // A new live page gets the current state straight away, before it asks for anything.
    QVERIFY(messages.wait(5000)); // the state at once
    QCOMPARE(QJsonDocument::fromJson(messages.takeFirst().at(0).toString().toUtf8())
                 .object()
                 .value(QStringLiteral("type"))
                 .toString(),
             QStringLiteral("state"));
    // The server may count the connection only after the client has seen its first message, so
    // this is polled.
    QTRY_COMPARE(m_server->liveConnections(), 1);

    // A change made through another phone shows here without asking.
    QCOMPARE(send("POST", QStringLiteral("/api/control"), R"({"mode":"price","action":"stop"})", cookie, csrf)
                 .status,
             200);
    QVERIFY(messages.wait(5000));
    // takeLast reads the newest message, which carries the state after the stop.
    const QJsonObject state = QJsonDocument::fromJson(messages.takeLast().at(0).toString().toUtf8()).object();
    QCOMPARE(state.value(QStringLiteral("modes")).toObject().value(QStringLiteral("price")).toString(),
             QStringLiteral("stopped"));

    // 取消配对 on the PC: the open page is told and closed, the cookie is dead.
    QSignalSpy closed(live.get(), &QWebSocket::disconnected);
    // The only paired phone is the one from pair(). Revoking it must reach the open socket without
    // any request from the client.
    QVERIFY(m_phones->revoke(m_phones->phones().first().id));
    QVERIFY(closed.wait(5000));
    QVERIFY(!messages.isEmpty());
    // The last message before the close is the unpaired notice, so the page can send the phone
    // back to pairing.
    QCOMPARE(messages.last().at(0).toString(), QStringLiteral("{\"type\":\"unpaired\"}"));
    QCOMPARE(send("GET", QStringLiteral("/api/state"), {}, cookie).status, 401);
    QTRY_COMPARE(m_server->liveConnections(), 0);
}

void TestRemoteServer::liveConnectionsOfStrangersAreClosed()
{
    const auto [cookie, csrf] = pair();
    Q_UNUSED(csrf)
    // Another site's page, with the phone's cookie (a browser sends it).
    std::unique_ptr<QWebSocket> foreign = openLive(cookie, QStringLiteral("http://evil.example"));
    QSignalSpy foreignClosed(foreign.get(), &QWebSocket::disconnected);
    QSignalSpy foreignMessages(foreign.get(), &QWebSocket::textMessageReceived);
    QVERIFY(foreignClosed.wait(5000));
    QVERIFY(foreignMessages.isEmpty());

    // An unpaired phone is told so, and gets nothing else.
    std::unique_ptr<QWebSocket> unpaired = openLive({}, m_base);
    QSignalSpy unpairedMessages(unpaired.get(), &QWebSocket::textMessageReceived);
    QSignalSpy unpairedClosed(unpaired.get(), &QWebSocket::disconnected);
    QVERIFY(unpairedClosed.wait(5000));
    QCOMPARE(unpairedMessages.size(), 1);
    QCOMPARE(unpairedMessages.first().at(0).toString(), QStringLiteral("{\"type\":\"unpaired\"}"));
    // Checked without polling, since both sockets were already seen as disconnected.
    QCOMPARE(m_server->liveConnections(), 0);
}

void TestRemoteServer::aTakenPortIsReportedAndNothingElseHarmed()
{
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::LocalHost));
    // A second server sharing the first one's backend, phones and pairing. It must fail on the
    // taken port without touching the first server.
    RemoteServer second(m_backend.get(), m_phones.get(), m_pairing.get());
    RemoteConfig config;
    config.port = squatter.serverPort();
    config.addresses = QStringList{QStringLiteral("127.0.0.1")};
    const QString why = second.start(config);
    QCOMPARE(why, QStringLiteral("端口 %1 已被占用，请换一个端口").arg(squatter.serverPort()));
    QVERIFY(!second.listening());
    // The first server carries on.
    QCOMPARE(send("GET", QStringLiteral("/")).status, 200);
    // Free again: it starts.
    squatter.close();
    // The same RemoteServer object starts after a failed start once the port is free.
    QCOMPARE(second.start(config), QString());
    QVERIFY(second.listening());
}

void TestRemoteServer::httpsWithTheShopsOwnCertificate()
{
    const QString cert = m_locations->workDir() + QStringLiteral("/shop.crt");
    const QString key = m_locations->workDir() + QStringLiteral("/shop.key");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                              "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert});
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);

    RemoteServer secure(m_backend.get(), m_phones.get(), m_pairing.get());
    RemoteConfig config;
    config.port = 0;
    config.addresses = QStringList{QStringLiteral("127.0.0.1")};
    config.certFile = cert;
    config.keyFile = cert; // the certificate is no key
    // A key file that holds no key gives a plain notice, and the server does not listen.
    QCOMPARE(secure.start(config), QStringLiteral("证书或私钥文件无效"));
    QVERIFY(!secure.listening());
    config.keyFile = key;
    QCOMPARE(secure.start(config), QString());
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(secure.port());
    // With a certificate and key the URLs use the https scheme.
    QCOMPARE(secure.urls(), QStringList{base + u'/'});

    QNetworkRequest request(QUrl(base + QStringLiteral("/api/pair")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Origin", base.toLatin1());
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(cert));
    tls.setPeerVerifyMode(
        QSslSocket::VerifyNone); // a shop's own certificate names no host a phone checks here
    request.setSslConfiguration(tls);
    QNetworkReply *reply =
        m_net->post(request, QByteArray(R"({"code":")") + m_pairing->code().toLatin1() + "\"}");
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // Over HTTPS the session cookie carries the Secure attribute.
    QVERIFY(reply->rawHeader("Set-Cookie").contains("; Secure"));
    reply->deleteLater();

    // Plain HTTP to the HTTPS port gets no page.
    QNetworkReply *plain =
        m_net->get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(secure.port()))));
    QSignalSpy plainDone(plain, &QNetworkReply::finished);
    QVERIFY(plainDone.wait(10000));
    // Anything but 200 passes, including 0 when no HTTP answer arrives at all.
    QVERIFY(plain->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200);
    plain->deleteLater();
}

QTEST_GUILESS_MAIN(TestRemoteServer)
#include "tst_remote_server.moc"
