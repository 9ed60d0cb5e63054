/*
 * Binds one listener per listen address. Each plain HTTP request is turned into a RemoteRequest
 * for RemoteApi, and the RemoteReply is written back with fixed safety headers. WebSocket upgrades
 * are checked for path, origin, capacity and pairing, then kept in m_live with their phone id.
 * Backend changes start a single-shot timer whose timeout pushes the compact state JSON to every
 * live page, and a revoked phone's pages are told and closed.
 */
#include "remote/RemoteServer.h"

#include "remote/RemotePhones.h"

#include "log/Log.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

namespace {

// A change shows on the phones within this; a burst of changes is one push.
constexpr int kPushDelayMs = 100;
// Far more open pages than a shop has phones; more are turned away so that
// nobody can tie the program up with connections.
constexpr int kMaxLive = 100;

// The policy lets the page load only its own scripts, styles and images (plus data: images) and
// connect back over ws or wss. Framing is refused both by CSP and X-Frame-Options. These are
// written before the reply's own headers.
const QList<QPair<QByteArray, QByteArray>> kSafetyHeaders{
    {"Content-Security-Policy",
     "default-src 'self'; connect-src 'self' ws: wss:; img-src 'self' data:; "
     "style-src 'self'; script-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
     "form-action 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
};

} // namespace

RemoteServer::RemoteServer(RemoteBackend *backend, RemotePhones *phones, RemotePairing *pairing,
                           QObject *parent)
    : QAbstractHttpServer(parent), m_backend(backend), m_phones(phones), m_api(backend, phones, pairing)
{
    // Single-shot and not restarted while running, so the first change of a burst sets the push
    // time: changes at 0, 30 and 80 ms give one push at 100 ms.
    m_push = new QTimer(this);
    m_push->setSingleShot(true);
    m_push->setInterval(kPushDelayMs);
    connect(m_push, &QTimer::timeout, this, &RemoteServer::sendState);
    connect(m_backend, &RemoteBackend::changed, this, [this] {
        // With no live page no timer is started, so changes cost nothing.
        if (!m_live.isEmpty() && !m_push->isActive())
            m_push->start();
    });
    connect(m_phones, &RemotePhones::revoked, this, &RemoteServer::dropPhone);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &RemoteServer::acceptLive);
}

RemoteServer::~RemoteServer()
{
    stop();
}

QString RemoteServer::start(const RemoteConfig &config)
{
    // Closes old pages and deletes old listeners first, so a failure below leaves nothing
    // listening.
    stop();
    m_https = config.https();
    QSslConfiguration tls;
    if (m_https) {
        QFile certFile(config.certFile);
        QFile keyFile(config.keyFile);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return QStringLiteral("无法读取证书或私钥文件");
        const QList<QSslCertificate> chain = QSslCertificate::fromDevice(&certFile, QSsl::Pem);
        // The key is read as RSA first; if that fails the file is rewound and read as EC, and any
        // other key type ends in the error below.
        const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        QSslKey usable = key;
        if (usable.isNull()) {
            keyFile.seek(0);
            usable = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
        }
        if (chain.isEmpty() || usable.isNull())
            return QStringLiteral("证书或私钥文件无效");
        // Starts from Qt's default TLS settings and replaces only the certificate chain and the
        // key.
        tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(usable);
    }
    const QList<QHostAddress> addresses = config.listenAddresses();
    // Reached when the configured list, or else the LAN list, came out empty.
    if (addresses.isEmpty())
        return QStringLiteral("本机没有局域网地址");
    quint16 port = config.port;
    for (const QHostAddress &address : addresses) {
        QTcpServer *tcp = nullptr;
        if (m_https) {
            auto *secure = new QSslServer(this);
            secure->setSslConfiguration(tls);
            tcp = secure;
        } else {
            tcp = new QTcpServer(this);
        }
        // The first address that fails undoes all earlier ones through stop, so start either
        // listens on every address or on none.
        if (!tcp->listen(address, port)) {
            const QString why =
                tcp->serverError() == QAbstractSocket::AddressInUseError
                    ? QStringLiteral("端口 %1 已被占用，请换一个端口").arg(port)
                    : QStringLiteral("无法在 %1 上监听：%2").arg(address.toString(), tcp->errorString());
            WLOG(LogError, "phone remote cannot listen on %s port %d: %s", qPrintable(address.toString()),
                 int(port), qPrintable(tcp->errorString()));
            delete tcp;
            stop();
            return why;
        }
        // Port 0 (tests): every address on the port the first one got.
        port = tcp->serverPort();
        bind(tcp);
        m_ports << port;
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? u'[' + address.toString() + u']'
                                 : address.toString();
        m_urls << QStringLiteral("%1://%2:%3/")
                      .arg(m_https ? QStringLiteral("https") : QStringLiteral("http"), host)
                      .arg(port);
    }
    WLOG(LogInfo, "phone remote listening on %s", qPrintable(m_urls.join(u' ')));
    return {};
}

void RemoteServer::stop()
{
    // keys() is a copy, so removals from m_live triggered while closing don't disturb the loop.
    for (QWebSocket *socket : m_live.keys())
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    // The server lists its listeners as its children: they go at once, so a
    // start right after this finds none of the old ones.
    qDeleteAll(servers());
    m_ports.clear();
    m_urls.clear();
}

bool RemoteServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Qt hands a WebSocket upgrade here first and then to the WebSocket
    // server, which answers it; an answer from here would come before its own.
    if (request.value(QByteArrayLiteral("upgrade"))
            .compare(QByteArrayLiteral("websocket"), Qt::CaseInsensitive) == 0)
        return true;
    RemoteRequest r;
    // The enum key name, upper-cased (Get becomes GET), is the method RemoteApi sees.
    r.method = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method())))
                   .toUpper();
    r.path = request.url().path();
    r.headers = request.headers();
    r.body = request.body();
    r.https = m_https;
    const RemoteReply reply = m_api.handle(r);

    // Status line, headers and body are written separately, which is why Content-Length is added
    // by hand below.
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    QList<QPair<QByteArray, QByteArray>> headers = kSafetyHeaders;
    if (!reply.contentType.isEmpty())
        headers << qMakePair(QByteArrayLiteral("Content-Type"), reply.contentType);
    headers << qMakePair(QByteArrayLiteral("Content-Length"), QByteArray::number(reply.body.size()));
    // The reply's own headers come last, after the safety headers, content type and length.
    headers += reply.headers;
    for (const auto &[name, value] : headers)
        responder.writeHeader(name, value);
    responder.writeBody(reply.body);
    // Always true, so Qt never falls back to missingHandler for a request that reaches here.
    return true;
}

void RemoteServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

void RemoteServer::acceptLive()
{
    while (hasPendingWebSocketConnections()) {
        // release takes the socket out of the unique_ptr; the deleteLater connection frees it on
        // disconnect, whichever branch below it takes.
        QWebSocket *socket = nextPendingWebSocketConnection().release();
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        const QNetworkRequest handshake = socket->request();
        RemoteRequest r;
        r.method = "GET";
        r.path = handshake.url().path();
        r.https = m_https;
        for (const QByteArray &name : handshake.rawHeaderList())
            r.headers << qMakePair(name.toLower(), handshake.rawHeader(name));
        const QString phone = m_api.phoneOf(r);
        // A page of another site may open a WebSocket here with the phone's
        // cookie; only this page's own origin is let in.
        if (r.path != QLatin1String("/api/live") ||
            !RemoteApi::sameOrigin(r.header("host"), socket->origin().toLatin1(), m_https)) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            continue;
        }
        // With 100 pages open a new one is turned away before the unpaired check.
        if (m_live.size() >= kMaxLive) {
            socket->close(QWebSocketProtocol::CloseCodeTooMuchData);
            continue;
        }
        if (phone.isEmpty()) {
            // The page is told it is unpaired before the close, the same message dropPhone sends.
            socket->sendTextMessage(QStringLiteral("{\"type\":\"unpaired\"}"));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            continue;
        }
        m_live.insert(socket, phone);
        // A second disconnected handler, bound to this server, removes the entry; the first frees
        // the socket later.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { m_live.remove(socket); });
        // A new page gets the current state at once instead of waiting for the next change.
        socket->sendTextMessage(QString::fromUtf8(
            QJsonDocument(RemoteApi::stateJson(m_backend->status())).toJson(QJsonDocument::Compact)));
    }
}

void RemoteServer::sendState()
{
    if (m_live.isEmpty())
        return;
    // Serialised once; every page gets the same text.
    const QString message = QString::fromUtf8(
        QJsonDocument(RemoteApi::stateJson(m_backend->status())).toJson(QJsonDocument::Compact));
    for (QWebSocket *socket : m_live.keys())
        socket->sendTextMessage(message);
}

void RemoteServer::dropPhone(const QString &id)
{
    // Erased before closing, so nothing that close sets off can find this entry, and the loop's
    // iterator stays valid.
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (it.value() == id) {
            QWebSocket *socket = it.key();
            it = m_live.erase(it);
            socket->sendTextMessage(QStringLiteral("{\"type\":\"unpaired\"}"));
            socket->close(QWebSocketProtocol::CloseCodeNormal);
        } else {
            ++it;
        }
    }
}
