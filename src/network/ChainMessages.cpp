#include "network/ChainMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ChainMessages {

namespace {

std::optional<QJsonObject> object(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray announcement(const Announcement &announcement)
{
    return compact({{"text", announcement.text}, {"repeat", announcement.repeat}});
}

std::optional<Announcement> readAnnouncement(const QByteArray &json, QString *why)
{
    const std::optional<QJsonObject> o = object(json);
    if (!o) {
        *why = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    Announcement a;
    const QJsonValue text = o->value("text");
    if (!text.isString() || text.toString().trimmed().isEmpty()) {
        *why = QStringLiteral("no text");
        return std::nullopt;
    }
    a.text = text.toString().trimmed();
    if (a.text.size() > kMaxTextLength) {
        *why = QStringLiteral("the text is longer than %1 characters").arg(kMaxTextLength);
        return std::nullopt;
    }
    const QJsonValue repeat = o->value("repeat");
    if (!repeat.isUndefined()) {
        const double r = repeat.toDouble(-1);
        if (!repeat.isDouble() || r != double(int(r)) || r < 1 || r > kMaxRepeat) {
            *why = QStringLiteral("repeat must be a whole number from 1 to %1").arg(kMaxRepeat);
            return std::nullopt;
        }
        a.repeat = int(r);
    }
    return a;
}

QByteArray status(const Status &status)
{
    QJsonObject o{{"online", status.online},
                  {"version", status.version},
                  {"playing", QJsonArray::fromStringList(status.playing)},
                  {"timetableOn", status.timetableOn},
                  {"lastItem", status.lastItem},
                  {"lastError", status.lastError}};
    QJsonObject applied, refused;
    for (auto it = status.applied.begin(); it != status.applied.end(); ++it)
        applied.insert(it.key(), it.value());
    for (auto it = status.refused.begin(); it != status.refused.end(); ++it)
        refused.insert(it.key(), it.value());
    if (!applied.isEmpty())
        o.insert("applied", applied);
    if (!refused.isEmpty())
        o.insert("refused", refused);
    if (status.time.isValid())
        o.insert("time", status.time.toOffsetFromUtc(status.time.offsetFromUtc()).toString(Qt::ISODate));
    return compact(o);
}

std::optional<Status> readStatus(const QByteArray &json)
{
    const std::optional<QJsonObject> o = object(json);
    if (!o || !o->value("online").isBool())
        return std::nullopt;
    Status s;
    s.online = o->value("online").toBool();
    s.version = o->value("version").toString();
    for (const QJsonValue &mode : o->value("playing").toArray())
        s.playing << mode.toString();
    s.timetableOn = o->value("timetableOn").toBool();
    s.lastItem = o->value("lastItem").toString();
    s.lastError = o->value("lastError").toString();
    s.time = QDateTime::fromString(o->value("time").toString(), Qt::ISODate);
    const QJsonObject applied = o->value("applied").toObject();
    for (auto it = applied.begin(); it != applied.end(); ++it)
        s.applied.insert(it.key(), it.value().toString());
    const QJsonObject refused = o->value("refused").toObject();
    for (auto it = refused.begin(); it != refused.end(); ++it)
        s.refused.insert(it.key(), it.value().toString());
    return s;
}

QByteArray offline()
{
    return compact({{"online", false}});
}

QByteArray history(const PlayRecord &record, const QString &id)
{
    QJsonObject o(
        {{"start", record.start.toOffsetFromUtc(record.start.offsetFromUtc()).toString(Qt::ISODate)},
         {"durationMs", record.durationMs},
         {"tab", record.tab},
         {"text", record.text},
         {"voice", record.voice},
         {"result", PlayRecord::resultName(record.result)},
         {"reason", record.reason}});
    if (!id.isEmpty())
        o.insert("id", id);
    return compact(o);
}

std::optional<PlayRecord> readHistory(const QByteArray &json, QString *id)
{
    const std::optional<QJsonObject> o = object(json);
    if (!o)
        return std::nullopt;
    PlayRecord r;
    r.start = QDateTime::fromString(o->value("start").toString(), Qt::ISODate);
    r.durationMs = qint64(o->value("durationMs").toDouble());
    r.tab = o->value("tab").toString();
    r.text = o->value("text").toString();
    r.voice = o->value("voice").toString();
    r.reason = o->value("reason").toString();
    if (!r.start.isValid() || !PlayRecord::resultFromName(o->value("result").toString(), &r.result))
        return std::nullopt;
    if (id)
        *id = o->value("id").toString();
    return r;
}

} // namespace ChainMessages
