#include "ConsoleServer.h"

#include "ConsoleStore.h"
#include "PasswordHash.h"
#include "PlayChart.h"
#include "ReportCsv.h"
#include "ShopIngest.h"

#include "app/PushedList.h"
#include "log/Log.h"
#include "network/ChainMessages.h"
#include "network/ChainTopics.h"
#include "network/MqttClient.h"
#include "network/NetworkConfig.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

QByteArray header(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &h : request.headers())
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool plainText(const QString &text, int maxLength)
{
    if (text.size() > maxLength)
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QString roleName(const QString &role)
{
    return role == QLatin1String("admin") ? QStringLiteral("管理员") : QStringLiteral("查看");
}

} // namespace

ConsoleServer::ConsoleServer(ConsoleStore *store, ShopIngest *ingest, const QString &chain, bool tls,
                             QObject *parent)
    : QAbstractHttpServer(parent), m_store(store), m_ingest(ingest), m_chain(chain), m_tls(tls),
      m_now([] { return QDateTime::currentMSecsSinceEpoch(); }), m_events(new QTimer(this))
{
    connect(m_ingest, &ShopIngest::changed, this, [this] {
        m_dirty = true;
        m_rowsStale = true;
    });
    connect(m_events, &QTimer::timeout, this, &ConsoleServer::sendEvents);
    m_events->start(kEventMs);
}

ConsoleServer::~ConsoleServer() = default;

void ConsoleServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    write(socket, request, error(404, QStringLiteral("没有这个页面")));
}

bool ConsoleServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    bool streaming = false;
    const Reply reply = route(request, socket, &streaming);
    if (!streaming)
        write(socket, request, reply);
    return true;
}

void ConsoleServer::write(QTcpSocket *socket, const QHttpServerRequest &request, const Reply &reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    out += "Content-Type: " + reply.type + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "X-Frame-Options: DENY\r\n"
           "Referrer-Policy: same-origin\r\n"
           "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self';"
           " connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'\r\n";
    if (m_tls)
        out += "Strict-Transport-Security: max-age=31536000\r\n";
    for (const auto &h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    if (request.method() != QHttpServerRequest::Method::Head)
        out += reply.body;
    socket->write(out);
}

ConsoleServer::Reply ConsoleServer::json(const QJsonObject &object, int status)
{
    Reply r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

ConsoleServer::Reply ConsoleServer::error(int status, const QString &message)
{
    return json({{"error", message}}, status);
}

ConsoleServer::Reply ConsoleServer::asset(const QString &path)
{
    const QString name = path == QLatin1String("/") ? QStringLiteral("/index.html") : path;
    QFile file(QStringLiteral(":/console") + name);
    if (!file.open(QIODevice::ReadOnly))
        return error(404, QStringLiteral("没有这个页面"));
    Reply r;
    r.body = file.readAll();
    if (name.endsWith(QLatin1String(".html")))
        r.type = "text/html; charset=utf-8";
    else if (name.endsWith(QLatin1String(".js")))
        r.type = "text/javascript; charset=utf-8";
    else if (name.endsWith(QLatin1String(".css")))
        r.type = "text/css; charset=utf-8";
    else if (name.endsWith(QLatin1String(".svg")))
        r.type = "image/svg+xml";
    return r;
}

QByteArray ConsoleServer::sessionId(const QHttpServerRequest &request) const
{
    for (const QByteArray &part : header(request, "cookie").split(';')) {
        const QByteArray p = part.trimmed();
        if (p.startsWith("hq_session="))
            return p.mid(11);
    }
    return {};
}

bool ConsoleServer::sameOrigin(const QHttpServerRequest &request) const
{
    const QByteArray host = header(request, "host");
    if (host.isEmpty())
        return false;
    const QByteArray own = (m_tls ? "https://" : "http://") + host;
    const QByteArray origin = header(request, "origin");
    if (!origin.isEmpty())
        return origin == own;
    const QByteArray referer = header(request, "referer");
    return referer.startsWith(own + '/');
}

ConsoleServer::Reply ConsoleServer::route(const QHttpServerRequest &request, QTcpSocket *socket,
                                          bool *streaming)
{
    const QString path = request.url().path();
    const auto method = request.method();
    const bool get = method == QHttpServerRequest::Method::Get || method == QHttpServerRequest::Method::Head;
    const bool post = method == QHttpServerRequest::Method::Post;
    if (!path.startsWith(QLatin1String("/api/"))) {
        if (!get)
            return error(405, QStringLiteral("不支持这种请求"));
        return asset(path);
    }
    if (!get && !post)
        return error(405, QStringLiteral("不支持这种请求"));
    if (post && !sameOrigin(request))
        return error(403, QStringLiteral("请求不是从本控制台页面发出的，已拒绝"));
    if (post && request.body().size() > kMaxBody)
        return error(413, QStringLiteral("内容太大"));
    if (post && path == QLatin1String("/api/login"))
        return login(request);

    const QByteArray sid = sessionId(request);
    const std::optional<SessionBook::Session> session = m_sessions.find(sid, m_now());
    if (!session)
        return error(401, QStringLiteral("请先登录"));
    const bool admin = session->role == QLatin1String("admin");

    if (post) {
        if (!sameBytes(header(request, "x-csrf-token"), session->csrf))
            return error(403, QStringLiteral("页面已过期，请刷新后再试"));
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body(), &parseError);
        if (!request.body().isEmpty() && (parseError.error != QJsonParseError::NoError || !doc.isObject()))
            return error(400, QStringLiteral("请求内容不是 JSON 对象"));
        const QJsonObject body = doc.object();
        if (path == QLatin1String("/api/logout")) {
            m_sessions.close(sid);
            Reply r = json({{"ok", true}});
            r.headers.append({"Set-Cookie", "hq_session=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0" +
                                                QByteArray(m_tls ? "; Secure" : "")});
            return r;
        }
        if (path == QLatin1String("/api/check"))
            return check(body);
        if (path == QLatin1String("/api/push") || path == QLatin1String("/api/announce")) {
            if (!admin)
                return error(403, QStringLiteral("只有管理员可以推送和插播"));
            return path == QLatin1String("/api/push") ? push(*session, body) : announce(*session, body);
        }
        return error(404, QStringLiteral("没有这个接口"));
    }

    if (path == QLatin1String("/api/session"))
        return json({{"user", session->user},
                     {"role", session->role},
                     {"roleName", roleName(session->role)},
                     {"csrf", QString::fromLatin1(session->csrf)},
                     {"chain", m_chain}});
    if (path == QLatin1String("/api/state"))
        return state();
    if (path == QLatin1String("/api/shops"))
        return shops();
    if (path == QLatin1String("/api/pushes"))
        return pushes();
    if (path.startsWith(QLatin1String("/api/pushes/"))) {
        bool ok = false;
        const qint64 id = path.mid(12).toLongLong(&ok);
        QString mode, name;
        const std::optional<QByteArray> list = ok ? m_store->pushedList(id, &mode, &name) : std::nullopt;
        if (!list)
            return error(404, QStringLiteral("没有这次推送"));
        return json({{"id", double(id)}, {"mode", mode}, {"name", name}, {"list", QString::fromUtf8(*list)}});
    }
    if (path == QLatin1String("/api/audit")) {
        if (!admin)
            return error(403, QStringLiteral("只有管理员可以查看操作记录"));
        return json({{"rows", m_store->auditLog(200)}});
    }
    if (path == QLatin1String("/api/report") || path == QLatin1String("/api/plays") ||
        path == QLatin1String("/api/report.csv") || path == QLatin1String("/api/chart.svg"))
        return report(request, path.mid(5));
    if (path == QLatin1String("/api/events")) {
        *streaming = true;
        openEvents(socket, sid);
        return {};
    }
    return error(404, QStringLiteral("没有这个接口"));
}

ConsoleServer::Reply ConsoleServer::login(const QHttpServerRequest &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
    const QString user = body.value("user").toString().trimmed();
    const QString password = body.value("password").toString();
    const QString address = request.remoteAddress().toString();
    if (user.isEmpty() || password.isEmpty() || !plainText(user, 64) || password.size() > 1024)
        return error(400, QStringLiteral("请填写用户名和密码"));
    if (const qint64 wait = m_limiter.waitMs(address, user, m_now()); wait > 0) {
        Reply r = error(429, QStringLiteral("登录失败次数太多，请 %1 秒后再试").arg((wait + 999) / 1000));
        r.headers.append({"Retry-After", QByteArray::number((wait + 999) / 1000)});
        return r;
    }
    const std::optional<ConsoleStore::User> account = m_store->user(user);
    const bool ok = account ? PasswordHash::verify(account->hash, password)
                            : (PasswordHash::verifyNothing(password), false);
    if (!ok) {
        m_limiter.failed(address, user, m_now());
        WLOG(LogWarning, "console sign-in refused from %s", qPrintable(address));
        return error(401, QStringLiteral("用户名或密码不对"));
    }
    m_limiter.succeeded(address, user);
    const QByteArray id = m_sessions.open(account->name, account->role, m_now());
    const std::optional<SessionBook::Session> s = m_sessions.find(id, m_now());
    WLOG(LogInfo, "console sign-in of %s from %s", qPrintable(account->name), qPrintable(address));
    Reply r = json({{"user", account->name},
                    {"role", account->role},
                    {"roleName", roleName(account->role)},
                    {"csrf", QString::fromLatin1(s->csrf)},
                    {"chain", m_chain}});
    r.headers.append({"Set-Cookie", "hq_session=" + id + "; Path=/; HttpOnly; SameSite=Strict" +
                                        (m_tls ? "; Secure" : "")});
    return r;
}

ConsoleServer::Reply ConsoleServer::check(const QJsonObject &body)
{
    const std::optional<Mode> mode = ChainTopics::modeFromName(body.value("mode").toString());
    if (!mode)
        return error(400, QStringLiteral("请选择列表类型：文字、报价或定时"));
    const QByteArray list = body.value("list").toString().toUtf8();
    if (list.size() > PushedList::kMaxBytes)
        return json({{"ok", false}, {"why", QStringLiteral("列表大于 1 MB，店铺会拒收")}});
    const QString why = PushedList::check(*mode, list);
    return json({{"ok", why.isEmpty()}, {"why", why}, {"bytes", double(list.size())}});
}

bool ConsoleServer::readStores(const QJsonObject &body, QStringList *stores, QString *why)
{
    const QJsonValue value = body.value("stores");
    if (!value.isUndefined() && !value.isArray()) {
        *why = QStringLiteral("门店应是一个列表");
        return false;
    }
    for (const QJsonValue &v : value.toArray()) {
        const QString s = v.toString();
        if (!v.isString() || !NetworkConfig::isValidName(s) || !plainText(s, 64)) {
            *why = QStringLiteral("门店名不可用");
            return false;
        }
        if (!stores->contains(s))
            stores->append(s);
    }
    if (stores->size() > 5000) {
        *why = QStringLiteral("一次最多选 5000 家门店");
        return false;
    }
    return true;
}

bool ConsoleServer::publish(const QStringList &topics, const QByteArray &payload, bool retain)
{
    MqttClient *client = m_ingest->client();
    if (!client->isConnected())
        return false;
    for (const QString &topic : topics) {
        if (!client->publishAndWait(topic, payload, retain, 5000))
            return false;
    }
    return true;
}

ConsoleServer::Reply ConsoleServer::push(const SessionBook::Session &session, const QJsonObject &body)
{
    std::optional<Mode> mode = ChainTopics::modeFromName(body.value("mode").toString());
    QString name = body.value("name").toString().trimmed();
    QByteArray list;
    if (body.contains("pushId")) {
        QString pushedMode, pushedName;
        const std::optional<QByteArray> earlier =
            m_store->pushedList(qint64(body.value("pushId").toDouble()), &pushedMode, &pushedName);
        if (!earlier)
            return error(404, QStringLiteral("没有这次推送"));
        list = *earlier;
        mode = ChainTopics::modeFromName(pushedMode);
        if (name.isEmpty())
            name = pushedName;
    } else {
        list = body.value("list").toString().toUtf8();
    }
    if (!mode)
        return error(400, QStringLiteral("请选择列表类型：文字、报价或定时"));
    if (name.isEmpty())
        name = QStringLiteral("未命名");
    if (!plainText(name, 100))
        return error(400, QStringLiteral("列表名称太长或含控制字符"));
    QStringList stores;
    QString why;
    if (!readStores(body, &stores, &why))
        return error(400, why);
    if (list.size() > PushedList::kMaxBytes)
        return error(422, QStringLiteral("店铺会拒收：列表大于 1 MB"));
    why = PushedList::check(*mode, list);
    if (!why.isEmpty())
        return error(422, QStringLiteral("店铺会拒收：") + why);
    if (!m_ingest->brokerConnected())
        return error(502, QStringLiteral("连不上消息服务器，未发送：") + m_ingest->brokerError());

    QStringList topics;
    if (stores.isEmpty())
        topics << ChainTopics::plan(m_chain, QString(), *mode);
    for (const QString &s : stores)
        topics << ChainTopics::plan(m_chain, s, *mode);
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(list, QCryptographicHash::Sha256).toHex());
    const QString target = stores.isEmpty() ? QStringLiteral("*") : stores.join(u',');
    bool sent = false;
    const qint64 id = m_store->recordPush(session.user, ChainTopics::modeName(*mode), target, name, sha, list,
                                          [&] { return sent = publish(topics, list, true); });
    if (id < 0) {
        if (!sent && m_store->lastError().isEmpty())
            return error(502, QStringLiteral("消息服务器没有收下，未推送"));
        return error(503, QStringLiteral("数据库出错，未推送：") + m_store->lastError());
    }
    m_rowsStale = true;
    m_rowsAge.invalidate();
    WLOG(LogInfo, "console: %s pushed the %s list #%lld to %s", qPrintable(session.user),
         qPrintable(ChainTopics::modeName(*mode)), id, qPrintable(target.left(200)));
    return json({{"id", double(id)}, {"sha256", sha}, {"target", target}});
}

ConsoleServer::Reply ConsoleServer::announce(const SessionBook::Session &session, const QJsonObject &body)
{
    // The shop's own reading of an announcement decides what may be sent.
    ChainMessages::Announcement a{body.value("text").toString(), body.value("repeat").toInt(1)};
    if (!body.value("repeat").isUndefined() && !body.value("repeat").isDouble())
        return error(400, QStringLiteral("重复次数应为 1 到 %1").arg(ChainMessages::kMaxRepeat));
    QString why;
    const QByteArray payload = ChainMessages::announcement(a);
    const std::optional<ChainMessages::Announcement> checked = ChainMessages::readAnnouncement(payload, &why);
    if (!checked)
        return error(422, QStringLiteral("店铺会拒收：") + why);
    QStringList stores;
    if (!readStores(body, &stores, &why))
        return error(400, why);
    if (!m_ingest->brokerConnected())
        return error(502, QStringLiteral("连不上消息服务器，未发送：") + m_ingest->brokerError());
    QStringList topics;
    if (stores.isEmpty())
        topics << ChainTopics::announce(m_chain, QString());
    for (const QString &s : stores)
        topics << ChainTopics::announce(m_chain, s);
    const QString target = stores.isEmpty() ? QStringLiteral("*") : stores.join(u',');
    bool sent = false;
    const QByteArray message = ChainMessages::announcement(*checked);
    if (!m_store->recordAnnouncement(session.user, target, checked->text, checked->repeat,
                                     [&] { return sent = publish(topics, message, false); })) {
        if (!sent)
            return error(502, QStringLiteral("消息服务器没有收下，未插播"));
        return error(503, QStringLiteral("数据库出错：") + m_store->lastError());
    }
    WLOG(LogInfo, "console: %s announced to %s", qPrintable(session.user), qPrintable(target.left(200)));
    return json({{"ok", true}, {"target", target}});
}

ConsoleServer::Reply ConsoleServer::state()
{
    QJsonObject o;
    o.insert("broker",
             QJsonObject{{"connected", m_ingest->brokerConnected()}, {"error", m_ingest->brokerError()}});
    o.insert("database", QJsonObject{{"kind", m_store->isPostgres() ? "PostgreSQL" : "SQLite"},
                                     {"error", m_ingest->databaseError()}});
    o.insert("ingest", QJsonObject{{"received", double(m_ingest->received())},
                                   {"stored", double(m_ingest->stored())},
                                   {"malformed", double(m_ingest->malformed())},
                                   {"lastMalformed", m_ingest->lastMalformed()},
                                   {"pending", m_ingest->pending()},
                                   {"dropped", double(m_ingest->dropped())}});
    o.insert("now", double(QDateTime::currentMSecsSinceEpoch()));
    return json(o);
}

const QJsonArray &ConsoleServer::shopRows()
{
    if (m_rowsAge.isValid() && (!m_rowsStale || m_rowsAge.elapsed() < kEventMs))
        return m_rows;
    const QDate today = QDate::currentDate();
    m_rows = m_store->shops(today);
    QJsonObject lists;
    for (const QJsonValue &p : m_store->pushes(500)) {
        const QJsonObject push = p.toObject();
        const QString sha = push.value("sha256").toString();
        if (!lists.contains(sha))
            lists.insert(sha, QJsonObject{{"id", push.value("id")}, {"name", push.value("name")}});
    }
    m_shopsBody =
        QJsonDocument(
            QJsonObject{{"today", today.toString(Qt::ISODate)}, {"shops", m_rows}, {"lists", lists}})
            .toJson(QJsonDocument::Compact);
    m_rowsStale = false;
    m_rowsAge.start();
    return m_rows;
}

ConsoleServer::Reply ConsoleServer::shops()
{
    shopRows();
    Reply r;
    r.body = m_shopsBody;
    return r;
}

ConsoleServer::Reply ConsoleServer::pushes()
{
    QHash<QString, QJsonObject> byShop;
    for (const QJsonValue &v : shopRows())
        byShop.insert(v.toObject().value("shop").toString(), v.toObject());
    QJsonArray out;
    for (const QJsonValue &v : m_store->pushes(50)) {
        QJsonObject p = v.toObject();
        const QString mode = p.value("mode").toString();
        const QString sha = p.value("sha256").toString();
        const QString target = p.value("target").toString();
        const QStringList targets =
            target == QLatin1String("*") ? QStringList(byShop.keys()) : target.split(u',');
        int applied = 0, refused = 0, other = 0, waiting = 0;
        QJsonArray shopsState;
        for (const QString &s : targets) {
            const QJsonObject row = byShop.value(s);
            const QString a = row.value("applied").toObject().value(mode).toString();
            const QString r = row.value("refused").toObject().value(mode).toString();
            QString st;
            if (a == sha)
                st = QStringLiteral("applied"), ++applied;
            else if (r == sha)
                st = QStringLiteral("refused"), ++refused;
            else if (!a.isEmpty() && row.value("statusTime").toDouble() > p.value("time").toDouble())
                st = QStringLiteral("other"), ++other;
            else
                st = QStringLiteral("waiting"), ++waiting;
            if (shopsState.size() < 200)
                shopsState.append(QJsonObject{
                    {"shop", s},
                    {"state", st},
                    {"error", st == QLatin1String("refused") ? row.value("lastError") : QJsonValue()}});
        }
        p.insert("targets", int(targets.size()));
        p.insert("applied", applied);
        p.insert("refused", refused);
        p.insert("other", other);
        p.insert("waiting", waiting);
        p.insert("shops", shopsState);
        out.append(p);
    }
    return json({{"pushes", out}});
}

ConsoleServer::Reply ConsoleServer::report(const QHttpServerRequest &request, const QString &what)
{
    const QUrlQuery q(request.url());
    ConsoleStore::Filter f;
    const QDate today = QDate::currentDate();
    f.to = q.hasQueryItem("to") ? QDate::fromString(q.queryItemValue("to"), Qt::ISODate) : today;
    f.from =
        q.hasQueryItem("from") ? QDate::fromString(q.queryItemValue("from"), Qt::ISODate) : f.to.addDays(-29);
    f.shop = q.queryItemValue("shop", QUrl::FullyDecoded).trimmed();
    f.tab = q.queryItemValue("tab", QUrl::FullyDecoded).trimmed();
    f.text = q.queryItemValue("text", QUrl::FullyDecoded).trimmed();
    if (!f.from.isValid() || !f.to.isValid() || f.from > f.to || f.from.daysTo(f.to) > 366)
        return error(400, QStringLiteral("日期范围不对（最多 366 天）"));
    if (!plainText(f.shop, 64) || !plainText(f.tab, 8) || !plainText(f.text, 200))
        return error(400, QStringLiteral("筛选条件太长或含控制字符"));

    if (what == QLatin1String("report")) {
        QJsonObject r = m_store->report(f, 2000);
        if (r.contains("error"))
            return error(503, QStringLiteral("数据库出错：") + r.value("error").toString());
        r.insert("from", f.from.toString(Qt::ISODate));
        r.insert("to", f.to.toString(Qt::ISODate));
        return json(r);
    }
    if (what == QLatin1String("chart.svg")) {
        QList<qint64> plays, failures;
        if (!m_store->hourly(f, &plays, &failures))
            return error(503, QStringLiteral("数据库出错：") + m_store->lastError());
        Reply r;
        r.type = "image/svg+xml; charset=utf-8";
        r.body = PlayChart::svg(plays, failures,
                                QStringLiteral("每小时播放次数 %1 至 %2")
                                    .arg(f.from.toString(Qt::ISODate), f.to.toString(Qt::ISODate)));
        return r;
    }
    const bool csv = what == QLatin1String("report.csv");
    QByteArray out;
    QJsonArray rows;
    if (csv)
        out =
            ReportCsv::bom() +
            ReportCsv::line({QStringLiteral("门店"), QStringLiteral("时间"), QStringLiteral("栏目"),
                             QStringLiteral("内容"), QStringLiteral("发音人"), QStringLiteral("结果"),
                             QStringLiteral("原因"), QStringLiteral("时长（毫秒）"), QStringLiteral("编号")});
    qint64 count = 0;
    const qint64 max = csv ? kMaxCsvRows : 500;
    const bool ok = m_store->plays(
        f, max,
        [&](const QStringList &row) {
            if (csv)
                out += ReportCsv::line(row);
            else
                rows.append(QJsonArray::fromStringList(row));
        },
        &count);
    if (!ok && count <= max)
        return error(503, QStringLiteral("数据库出错：") + m_store->lastError());
    if (csv) {
        if (!ok)
            return error(413, QStringLiteral("共 %1 条，超过 %2 条，请缩小范围").arg(count).arg(max));
        Reply r;
        r.type = "text/csv; charset=utf-8";
        r.body = out;
        r.headers.append({"Content-Disposition", "attachment; filename=\"proof-of-play-" +
                                                     f.from.toString(Qt::ISODate).toLatin1() + "-" +
                                                     f.to.toString(Qt::ISODate).toLatin1() + ".csv\""});
        return r;
    }
    return json({{"count", double(count)}, {"rows", rows}, {"limit", double(max)}});
}

void ConsoleServer::openEvents(QTcpSocket *socket, const QByteArray &sessionId)
{
    socket->write("HTTP/1.1 200 OK\r\n"
                  "Content-Type: text/event-stream; charset=utf-8\r\n"
                  "Cache-Control: no-store\r\n"
                  "X-Content-Type-Options: nosniff\r\n\r\n"
                  "retry: 3000\n\n");
    // The newcomer gets every shop; the others only what changes.
    const QJsonArray rows = m_store->shops(QDate::currentDate());
    socket->write("event: shops\ndata: " +
                  QJsonDocument(QJsonObject{{"rows", rows}, {"full", true}}).toJson(QJsonDocument::Compact) +
                  "\n\nevent: state\ndata: " + state().body + "\n\n");
    m_listeners.append({socket, sessionId});
}

void ConsoleServer::sendEvents()
{
    for (qsizetype i = m_listeners.size() - 1; i >= 0; --i) {
        const Listener &l = m_listeners[i];
        if (!l.socket || l.socket->state() != QAbstractSocket::ConnectedState ||
            !m_sessions.find(l.session, m_now())) {
            if (l.socket)
                l.socket->disconnectFromHost();
            m_listeners.removeAt(i);
        }
    }
    if (m_listeners.isEmpty()) {
        m_sent.clear();
        m_dirty = true;
        return;
    }
    QByteArray message;
    const QByteArray stateBody = state().body;
    QJsonObject stateObject = QJsonDocument::fromJson(stateBody).object();
    stateObject.remove("now");
    const QString stateKey = QString::fromUtf8(QJsonDocument(stateObject).toJson(QJsonDocument::Compact));
    if (stateKey != m_sentState) {
        m_sentState = stateKey;
        message += "event: state\ndata: " + stateBody + "\n\n";
    }
    if (m_dirty) {
        const QJsonArray &rows = shopRows();
        m_dirty = m_rowsStale; // rows read too lately to be read again: next time
        QJsonArray changed;
        for (const QJsonValue &v : rows) {
            const QJsonObject row = v.toObject();
            const QString shop = row.value("shop").toString();
            auto it = m_sent.find(shop);
            if (it == m_sent.end() || *it != row) {
                m_sent.insert(shop, row);
                changed.append(row);
            }
        }
        if (!changed.isEmpty())
            message += "event: shops\ndata: " +
                       QJsonDocument(QJsonObject{{"rows", changed}}).toJson(QJsonDocument::Compact) + "\n\n";
    }
    if (message.isEmpty())
        message = ": \n\n"; // keeps the connection from looking idle
    for (const Listener &l : m_listeners)
        l.socket->write(message);
}
