#include "remote/RemoteApi.h"

#include "remote/RemotePairing.h"
#include "remote/RemotePhones.h"

#include "log/Log.h"

#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <cmath>
#include <optional>

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json; charset=utf-8");

RemoteReply json(int status, const QJsonObject &object)
{
    RemoteReply reply;
    reply.status = status;
    reply.contentType = kJson;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    reply.headers << qMakePair(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    return reply;
}

RemoteReply refused(int status, const QString &why)
{
    return json(status, {{QStringLiteral("error"), why}});
}

RemoteReply done()
{
    return json(200, {{QStringLiteral("ok"), true}});
}

QByteArray cookieValue(const QByteArray &cookieHeader, const QByteArray &name)
{
    for (const QByteArray &part : cookieHeader.split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (trimmed.startsWith(name + '='))
            return trimmed.mid(name.size() + 1);
    }
    return {};
}

std::optional<Mode> modeNamed(const QJsonValue &value)
{
    const QString name = value.toString();
    if (name == QLatin1String("text"))
        return Mode::Text;
    if (name == QLatin1String("price"))
        return Mode::Price;
    if (name == QLatin1String("timer"))
        return Mode::Timer;
    return std::nullopt;
}

const char *modeName(Mode mode)
{
    switch (mode) {
    case Mode::Text:
        return "text";
    case Mode::Price:
        return "price";
    case Mode::Timer:
        return "timer";
    }
    return "";
}

const char *stateName(PlayState state)
{
    switch (state) {
    case PlayState::Playing:
        return "playing";
    case PlayState::Paused:
        return "paused";
    case PlayState::Stopped:
        return "stopped";
    }
    return "";
}

// A whole number in [low, high] from JSON; nullopt for anything else
// (a string, a fraction, a number out of range).
std::optional<int> wholeNumber(const QJsonValue &value, int low, int high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (std::floor(d) != d || d < low || d > high)
        return std::nullopt;
    return int(d);
}

struct Asset
{
    const char *path;
    const char *file;
    const char *type;
};
const Asset kAssets[] = {
    {"/", ":/remote/index.html", "text/html; charset=utf-8"},
    {"/app.js", ":/remote/app.js", "text/javascript; charset=utf-8"},
    {"/app.css", ":/remote/app.css", "text/css; charset=utf-8"},
    {"/icon.svg", ":/remote/icon.svg", "image/svg+xml"},
};

} // namespace

QByteArray RemoteRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QByteArray RemoteReply::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

// The page's files live in this static library's resources, which a program
// linking it registers only when asked (outside any namespace, as Qt needs).
static void registerRemotePage()
{
    Q_INIT_RESOURCE(remote);
}

RemoteApi::RemoteApi(RemoteBackend *backend, RemotePhones *phones, RemotePairing *pairing)
    : m_backend(backend), m_phones(phones), m_pairing(pairing)
{
    registerRemotePage();
}

bool RemoteApi::acceptedHost(const QByteArray &host)
{
    // "address:port", "[v6]:port" or a bare name.
    const QUrl url(QStringLiteral("http://") + QString::fromLatin1(host));
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || !url.path().isEmpty())
        return false;
    const QString name = url.host();
    if (!QHostAddress(name).isNull())
        return true;
    return name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           name.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0;
}

bool RemoteApi::sameOrigin(const QByteArray &host, const QByteArray &origin, bool https)
{
    if (host.isEmpty() || !acceptedHost(host))
        return false;
    return origin == (https ? QByteArrayLiteral("https://") : QByteArrayLiteral("http://")) + host;
}

QString RemoteApi::phoneOf(const RemoteRequest &request) const
{
    const RemotePhones::Phone *phone = m_phones->find(cookieValue(request.header("cookie"), kCookie));
    return phone ? phone->id : QString();
}

RemoteReply RemoteApi::handle(const RemoteRequest &request)
{
    if (!acceptedHost(request.header("host")))
        return refused(421, QStringLiteral("请用本机的地址打开此页"));
    const bool isGet = request.method == "GET";
    if (!isGet && request.method != "POST")
        return refused(405, QStringLiteral("不支持的请求"));

    if (!request.path.startsWith(QLatin1String("/api/"))) {
        if (!isGet)
            return refused(405, QStringLiteral("不支持的请求"));
        return page(request.path);
    }

    const RemotePhones::Phone *phone = m_phones->find(cookieValue(request.header("cookie"), kCookie));
    if (isGet) {
        if (request.path == QLatin1String("/api/session")) {
            QJsonObject o{{QStringLiteral("paired"), phone != nullptr}};
            if (phone) {
                o.insert(QStringLiteral("name"), phone->name);
                o.insert(QStringLiteral("csrf"), QString::fromLatin1(phone->csrf));
            }
            return json(200, o);
        }
        if (request.path == QLatin1String("/api/state")) {
            if (!phone)
                return refused(401, QStringLiteral("请先配对"));
            m_phones->touch(phone->id);
            return json(200, stateJson(m_backend->status()));
        }
        return refused(404, QStringLiteral("没有这个接口"));
    }

    // Every change: from this page itself, as JSON, not too long.
    if (!sameOrigin(request.header("host"), request.header("origin"), request.https))
        return refused(403, QStringLiteral("请求来源不对"));
    const QByteArray fetchSite = request.header("sec-fetch-site");
    if (!fetchSite.isEmpty() && fetchSite != "same-origin")
        return refused(403, QStringLiteral("请求来源不对"));
    if (!request.header("content-type").startsWith("application/json"))
        return refused(415, QStringLiteral("请求格式不对"));
    if (request.body.size() > kMaxBody)
        return refused(413, QStringLiteral("请求太长"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return refused(400, QStringLiteral("请求格式不对"));
    const QJsonObject body = doc.object();

    if (request.path == QLatin1String("/api/pair"))
        return pair(request, body);

    if (!phone)
        return refused(401, QStringLiteral("请先配对"));
    const QByteArray csrf = request.header("x-csrf-token");
    if (csrf.isEmpty() || csrf != phone->csrf)
        return refused(403, QStringLiteral("请求来源不对"));
    m_phones->touch(phone->id);

    if (request.path == QLatin1String("/api/announce"))
        return announce(body, phone->name);
    if (request.path == QLatin1String("/api/control"))
        return control(body);
    if (request.path == QLatin1String("/api/plan"))
        return plan(body);
    if (request.path == QLatin1String("/api/music"))
        return music(body);
    if (request.path == QLatin1String("/api/unpair")) {
        m_phones->revoke(phone->id);
        RemoteReply reply = done();
        reply.headers << qMakePair(QByteArrayLiteral("Set-Cookie"),
                                   QByteArray(kCookie) + "=; Max-Age=0; Path=/; HttpOnly; SameSite=Strict");
        return reply;
    }
    return refused(404, QStringLiteral("没有这个接口"));
}

RemoteReply RemoteApi::page(const QString &path) const
{
    for (const Asset &asset : kAssets) {
        if (path != QLatin1String(asset.path))
            continue;
        QFile file(QString::fromLatin1(asset.file));
        if (!file.open(QIODevice::ReadOnly))
            break;
        RemoteReply reply;
        reply.contentType = asset.type;
        reply.body = file.readAll();
        reply.headers << qMakePair(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
        return reply;
    }
    return refused(404, QStringLiteral("没有这个页面"));
}

RemoteReply RemoteApi::pair(const RemoteRequest &request, const QJsonObject &body)
{
    const QString code = body.value(QStringLiteral("code")).toString();
    int lockedSeconds = 0;
    switch (m_pairing->attempt(code, &lockedSeconds)) {
    case RemotePairing::Result::Locked:
        return json(429,
                    {{QStringLiteral("error"),
                      QStringLiteral("配对码错误次数太多，请 %1 分钟后再试").arg((lockedSeconds + 59) / 60)},
                     {QStringLiteral("retryAfter"), lockedSeconds}});
    case RemotePairing::Result::Wrong:
        return refused(403, QStringLiteral("配对码不对"));
    case RemotePairing::Result::Paired:
        break;
    }
    RemotePhones::Phone phone;
    const QByteArray token = m_phones->add(body.value(QStringLiteral("name")).toString(), &phone);
    WLOG(LogInfo, "phone remote: phone %s paired", qPrintable(phone.id));
    RemoteReply reply = json(200, {{QStringLiteral("paired"), true},
                                   {QStringLiteral("name"), phone.name},
                                   {QStringLiteral("csrf"), QString::fromLatin1(phone.csrf)}});
    QByteArray cookie =
        QByteArray(kCookie) + '=' + token + "; Path=/; Max-Age=31536000; HttpOnly; SameSite=Strict";
    if (request.https)
        cookie += "; Secure";
    reply.headers << qMakePair(QByteArrayLiteral("Set-Cookie"), cookie);
    return reply;
}

RemoteReply RemoteApi::announce(const QJsonObject &body, const QString &phoneName)
{
    const QJsonValue textValue = body.value(QStringLiteral("text"));
    if (!textValue.isString())
        return refused(400, QStringLiteral("请输入插播的文字"));
    const QString text = textValue.toString().simplified();
    if (text.isEmpty())
        return refused(400, QStringLiteral("请输入插播的文字"));
    if (text.toUcs4().size() > kMaxText)
        return refused(400, QStringLiteral("插播的文字最多 %1 个字").arg(kMaxText));
    for (const QChar c : text) {
        if (!c.isPrint() && !c.isSpace())
            return refused(400, QStringLiteral("文字中有无法朗读的字符"));
    }
    int repeat = 1;
    if (body.contains(QStringLiteral("repeat"))) {
        const std::optional<int> r = wholeNumber(body.value(QStringLiteral("repeat")), 1, kMaxRepeat);
        if (!r)
            return refused(400, QStringLiteral("重复次数应为 1 到 %1").arg(kMaxRepeat));
        repeat = *r;
    }
    const QString why = m_backend->announce(text, repeat, QStringLiteral("手机“%1”").arg(phoneName));
    return why.isEmpty() ? done() : refused(409, why);
}

RemoteReply RemoteApi::control(const QJsonObject &body)
{
    const std::optional<Mode> mode = modeNamed(body.value(QStringLiteral("mode")));
    if (!mode)
        return refused(400, QStringLiteral("没有这个模式"));
    const QString action = body.value(QStringLiteral("action")).toString();
    RemoteBackend::ModeAction what;
    if (action == QLatin1String("play"))
        what = RemoteBackend::ModeAction::Play;
    else if (action == QLatin1String("pause"))
        what = RemoteBackend::ModeAction::Pause;
    else if (action == QLatin1String("stop"))
        what = RemoteBackend::ModeAction::Stop;
    else
        return refused(400, QStringLiteral("没有这个操作"));
    const QString why = m_backend->control(*mode, what);
    return why.isEmpty() ? done() : refused(409, why);
}

RemoteReply RemoteApi::plan(const QJsonObject &body)
{
    const std::optional<Mode> mode = modeNamed(body.value(QStringLiteral("mode")));
    if (!mode)
        return refused(400, QStringLiteral("没有这个模式"));
    const QString name = body.value(QStringLiteral("name")).toString();
    if (name.isEmpty() || !m_backend->status().plans[size_t(*mode)].contains(name))
        return refused(400, QStringLiteral("没有这个预案"));
    const QString why = m_backend->applyPlan(*mode, name);
    return why.isEmpty() ? done() : refused(409, why);
}

RemoteReply RemoteApi::music(const QJsonObject &body)
{
    const QString action = body.value(QStringLiteral("action")).toString();
    QString why;
    if (action == QLatin1String("on")) {
        why = m_backend->music(RemoteBackend::MusicAction::On);
    } else if (action == QLatin1String("off")) {
        why = m_backend->music(RemoteBackend::MusicAction::Off);
    } else if (action == QLatin1String("next")) {
        why = m_backend->music(RemoteBackend::MusicAction::Next);
    } else if (action == QLatin1String("volume")) {
        const std::optional<int> volume = wholeNumber(body.value(QStringLiteral("volume")), 0, 100);
        if (!volume)
            return refused(400, QStringLiteral("音量应为 0 到 100"));
        why = m_backend->setMusicVolume(*volume);
    } else {
        return refused(400, QStringLiteral("没有这个操作"));
    }
    return why.isEmpty() ? done() : refused(409, why);
}

QJsonObject RemoteApi::stateJson(const RemoteStatus &status)
{
    QJsonObject modes;
    QJsonObject plans;
    for (Mode mode : Modes::kAll) {
        modes.insert(QLatin1String(modeName(mode)), QLatin1String(stateName(status.modes[size_t(mode)])));
        plans.insert(QLatin1String(modeName(mode)), QJsonArray::fromStringList(status.plans[size_t(mode)]));
    }
    QJsonArray history;
    for (const PlayRecord &r : status.history) {
        history.append(QJsonObject{
            {QStringLiteral("time"), r.start.time().toString(QStringLiteral("HH:mm:ss"))},
            {QStringLiteral("tab"), r.tab},
            {QStringLiteral("text"), r.text},
            {QStringLiteral("result"), PlayRecord::resultName(r.result)},
            {QStringLiteral("failed"), r.result == PlayRecord::Result::Failed},
            {QStringLiteral("reason"), r.reason},
        });
    }
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("state")},
        {QStringLiteral("modes"), modes},
        {QStringLiteral("nowPlaying"), status.nowPlaying},
        {QStringLiteral("nextTask"), status.nextTask},
        {QStringLiteral("nextTaskTime"), status.nextTaskTime},
        {QStringLiteral("missed"), QJsonArray::fromStringList(status.missed)},
        {QStringLiteral("music"), QJsonObject{{QStringLiteral("on"), status.musicOn},
                                              {QStringLiteral("volume"), status.musicVolume},
                                              {QStringLiteral("track"), status.musicTrack}}},
        {QStringLiteral("soundProblem"), status.soundProblem},
        {QStringLiteral("cloudVoice"), status.cloudVoice},
        {QStringLiteral("cloudProblem"), status.cloudProblem},
        {QStringLiteral("textRows"), QJsonArray::fromStringList(status.textRows)},
        {QStringLiteral("recent"), QJsonArray::fromStringList(status.recentAnnouncements)},
        {QStringLiteral("plans"), plans},
        {QStringLiteral("history"), history},
    };
}
