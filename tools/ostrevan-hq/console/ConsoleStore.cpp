#include "ConsoleStore.h"

#include "log/Log.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>

namespace {

// The migrations, in order; a number once given never changes its meaning.
// {ID} is the self-counting key, {BLOB} raw bytes, in each database's words.
struct Migration
{
    int version;
    QStringList statements;
};

const QList<Migration> &migrations()
{
    static const QList<Migration> all = {
        {1,
         {"CREATE TABLE shops (shop TEXT PRIMARY KEY, online INTEGER NOT NULL DEFAULT 0,"
          " since_ms BIGINT NOT NULL DEFAULT 0, seen_ms BIGINT NOT NULL DEFAULT 0,"
          " status_ms BIGINT NOT NULL DEFAULT 0, version TEXT NOT NULL DEFAULT '',"
          " playing TEXT NOT NULL DEFAULT '', timetable_on INTEGER NOT NULL DEFAULT 0,"
          " last_item TEXT NOT NULL DEFAULT '', last_error TEXT NOT NULL DEFAULT '',"
          " applied TEXT NOT NULL DEFAULT '', refused TEXT NOT NULL DEFAULT '')",
          "CREATE TABLE plays (id {ID}, shop TEXT NOT NULL, msg_id TEXT NOT NULL,"
          " start_ms BIGINT NOT NULL, start_local TEXT NOT NULL, day TEXT NOT NULL, hour INTEGER NOT NULL,"
          " tab TEXT NOT NULL, text TEXT NOT NULL, voice TEXT NOT NULL, result INTEGER NOT NULL,"
          " stand_in INTEGER NOT NULL, reason TEXT NOT NULL, duration_ms BIGINT NOT NULL,"
          " received_ms BIGINT NOT NULL, UNIQUE (shop, msg_id))",
          "CREATE INDEX plays_day ON plays (day, shop)",
          // The counts the report and the chart read, kept as items arrive, so
          // a month of a chain's plays is summed from a few rows per shop and day.
          "CREATE TABLE play_days (day TEXT NOT NULL, shop TEXT NOT NULL, tab TEXT NOT NULL, text TEXT NOT "
          "NULL,"
          " plays BIGINT NOT NULL, stand_ins BIGINT NOT NULL, cuts BIGINT NOT NULL, failures BIGINT NOT NULL,"
          " PRIMARY KEY (day, shop, tab, text))",
          "CREATE TABLE play_hours (shop TEXT NOT NULL, day TEXT NOT NULL, hour INTEGER NOT NULL,"
          " tab TEXT NOT NULL, plays BIGINT NOT NULL, failures BIGINT NOT NULL,"
          " PRIMARY KEY (shop, day, hour, tab))",
          "CREATE TABLE chain_hours (day TEXT NOT NULL, hour INTEGER NOT NULL, tab TEXT NOT NULL,"
          " plays BIGINT NOT NULL, failures BIGINT NOT NULL, PRIMARY KEY (day, hour, tab))",
          "CREATE TABLE shop_days (day TEXT NOT NULL, shop TEXT NOT NULL, plays BIGINT NOT NULL,"
          " stand_ins BIGINT NOT NULL, cuts BIGINT NOT NULL, failures BIGINT NOT NULL,"
          " PRIMARY KEY (day, shop))"}},
        {2,
         {"CREATE TABLE users (name TEXT PRIMARY KEY, hash TEXT NOT NULL, role TEXT NOT NULL,"
          " created_ms BIGINT NOT NULL)",
          "CREATE TABLE audit (id {ID}, time_ms BIGINT NOT NULL, user_name TEXT NOT NULL,"
          " action TEXT NOT NULL, target TEXT NOT NULL, detail TEXT NOT NULL)",
          "CREATE TABLE pushes (id {ID}, time_ms BIGINT NOT NULL, user_name TEXT NOT NULL,"
          " mode TEXT NOT NULL, target TEXT NOT NULL, name TEXT NOT NULL, sha256 TEXT NOT NULL,"
          " list {BLOB} NOT NULL)",
          "CREATE INDEX pushes_sha ON pushes (sha256)"}},
        // One shop's report reads its own days, not the whole chain's.
        {3, {"CREATE INDEX play_days_shop ON play_days (shop, day)"}},
    };
    return all;
}

std::atomic<int> g_connections{0};

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString likePattern(const QString &part)
{
    QString escaped = part;
    escaped.replace('\\', "\\\\").replace('%', "\\%").replace('_', "\\_");
    return '%' + escaped + '%';
}

bool exec(QSqlQuery &q, const QVariantList &binds = {})
{
    // A missing field of a message is an empty text, not NULL: the columns refuse NULL.
    for (const QVariant &v : binds) {
        if (v.typeId() == QMetaType::QString && v.toString().isNull())
            q.addBindValue(QStringLiteral(""));
        else
            q.addBindValue(v);
    }
    return q.exec();
}

} // namespace

ConsoleStore::ConsoleStore() : m_connection(QStringLiteral("console-%1").arg(++g_connections)) {}

ConsoleStore::~ConsoleStore()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase ConsoleStore::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

bool ConsoleStore::isPostgres() const
{
    return database().driverName() == QLatin1String("QPSQL");
}

int ConsoleStore::latestVersion()
{
    return migrations().last().version;
}

bool ConsoleStore::open(const QString &url, const QString &sqlitePath, QString *error, int upTo)
{
    QSqlDatabase db;
    if (url.startsWith(QLatin1String("postgresql://")) || url.startsWith(QLatin1String("postgres://"))) {
        const QUrl u(url);
        if (!u.isValid() || u.host().isEmpty() || u.path().size() < 2) {
            *error = QStringLiteral("the database Url must be postgresql://user:password@host:port/name");
            return false;
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
        db.setHostName(u.host());
        db.setPort(u.port(5432));
        db.setDatabaseName(u.path().mid(1));
        db.setUserName(u.userName());
        db.setPassword(u.password());
        QStringList options;
        const QUrlQuery query(u);
        for (const auto &item : query.queryItems()) {
            if (item.first == QLatin1String("sslmode") || item.first == QLatin1String("sslrootcert") ||
                item.first == QLatin1String("connect_timeout"))
                options << item.first + '=' + item.second;
        }
        db.setConnectOptions(options.join(';'));
    } else {
        const QString path = url.startsWith(QLatin1String("sqlite:")) ? url.mid(7) : sqlitePath;
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path);
        // Another program holding the file waits this long before an error.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    }
    if (!db.isValid()) {
        *error = QStringLiteral("Qt has no driver for this database (%1)").arg(db.driverName());
        return false;
    }
    if (!db.open()) {
        *error = QStringLiteral("cannot open the database: %1").arg(db.lastError().text());
        return false;
    }
    if (!isPostgres()) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    return migrate(upTo < 0 ? latestVersion() : upTo, error);
}

int ConsoleStore::schemaVersion() const
{
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_migrations")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

bool ConsoleStore::migrate(int upTo, QString *error)
{
    QSqlDatabase db = database();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY,"
                               " applied_ms BIGINT NOT NULL)"))) {
        *error = QStringLiteral("cannot prepare the database: %1").arg(q.lastError().text());
        return false;
    }
    const int current = schemaVersion();
    if (current > latestVersion()) {
        *error = QStringLiteral("the database has schema %1, newer than this program knows (%2)")
                     .arg(current)
                     .arg(latestVersion());
        return false;
    }
    const bool pg = isPostgres();
    for (const Migration &m : migrations()) {
        if (m.version <= current || m.version > upTo)
            continue;
        if (!db.transaction()) {
            *error =
                QStringLiteral("cannot begin migration %1: %2").arg(m.version).arg(db.lastError().text());
            return false;
        }
        for (QString sql : m.statements) {
            sql.replace(QLatin1String("{ID}"),
                        pg ? QLatin1String("BIGSERIAL PRIMARY KEY") : QLatin1String("INTEGER PRIMARY KEY"));
            sql.replace(QLatin1String("{BLOB}"), pg ? QLatin1String("BYTEA") : QLatin1String("BLOB"));
            if (!q.exec(sql)) {
                *error = QStringLiteral("migration %1 failed: %2").arg(m.version).arg(q.lastError().text());
                db.rollback();
                return false;
            }
        }
        q.prepare(QStringLiteral("INSERT INTO schema_migrations (version, applied_ms) VALUES (?, ?)"));
        if (!exec(q, {m.version, nowMs()}) || !db.commit()) {
            *error = QStringLiteral("migration %1 failed: %2").arg(m.version).arg(q.lastError().text());
            db.rollback();
            return false;
        }
        WLOG(LogInfo, "database schema migrated to %d", m.version);
    }
    return true;
}

bool ConsoleStore::fail(const QString &what, const QString &error)
{
    m_lastError = what + QStringLiteral(": ") + error;
    WLOG(LogError, "%s", qPrintable(m_lastError));
    database().rollback();
    return false;
}

bool ConsoleStore::ingest(const QList<ShopMessage> &messages, int *added)
{
    *added = 0;
    QSqlDatabase db = database();
    // After a failure the server may have gone and come back: PostgreSQL
    // needs a new connection then (SQLite just tries again).
    if (isPostgres() && !m_lastError.isEmpty()) {
        db.close();
        if (!db.open())
            return fail(QStringLiteral("cannot reach the database"), db.lastError().text());
    }
    if (!db.transaction())
        return fail(QStringLiteral("cannot begin a transaction"), db.lastError().text());
    QSqlQuery status(db), offline(db), shop(db), play(db), count(db), hourly(db), chain(db), day(db);
    // A shop's state changes its "since" time only when it goes on- or offline.
    status.prepare(QStringLiteral(
        "INSERT INTO shops (shop, online, since_ms, seen_ms, status_ms, version, playing, timetable_on,"
        " last_item, last_error, applied, refused) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (shop) DO UPDATE SET"
        " since_ms = CASE WHEN shops.online = excluded.online THEN shops.since_ms ELSE excluded.since_ms END,"
        " online = excluded.online, seen_ms = excluded.seen_ms, status_ms = excluded.status_ms,"
        " version = excluded.version, playing = excluded.playing, timetable_on = excluded.timetable_on,"
        " last_item = excluded.last_item, last_error = excluded.last_error, applied = excluded.applied,"
        " refused = excluded.refused"));
    // The broker's last will says no more than "offline": the rest stays as it was.
    offline.prepare(QStringLiteral(
        "INSERT INTO shops (shop, online, since_ms, seen_ms) VALUES (?, 0, ?, ?)"
        " ON CONFLICT (shop) DO UPDATE SET"
        " since_ms = CASE WHEN shops.online = 0 THEN shops.since_ms ELSE excluded.since_ms END,"
        " online = 0, seen_ms = excluded.seen_ms"));
    shop.prepare(
        QStringLiteral("INSERT INTO shops (shop, seen_ms) VALUES (?, ?) ON CONFLICT (shop) DO NOTHING"));
    play.prepare(
        QStringLiteral("INSERT INTO plays (shop, msg_id, start_ms, start_local, day, hour, tab, text, voice, "
                       "result, stand_in,"
                       " reason, duration_ms, received_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                       " ON CONFLICT (shop, msg_id) DO NOTHING"));
    count.prepare(QStringLiteral(
        "INSERT INTO play_days (day, shop, tab, text, plays, stand_ins, cuts, failures)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (day, shop, tab, text) DO UPDATE SET"
        " plays = play_days.plays + excluded.plays, stand_ins = play_days.stand_ins + excluded.stand_ins,"
        " cuts = play_days.cuts + excluded.cuts, failures = play_days.failures + excluded.failures"));
    hourly.prepare(QStringLiteral(
        "INSERT INTO play_hours (shop, day, hour, tab, plays, failures) VALUES (?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (shop, day, hour, tab) DO UPDATE SET plays = play_hours.plays + excluded.plays,"
        " failures = play_hours.failures + excluded.failures"));
    chain.prepare(QStringLiteral(
        "INSERT INTO chain_hours (day, hour, tab, plays, failures) VALUES (?, ?, ?, ?, ?)"
        " ON CONFLICT (day, hour, tab) DO UPDATE SET plays = chain_hours.plays + excluded.plays,"
        " failures = chain_hours.failures + excluded.failures"));
    day.prepare(QStringLiteral(
        "INSERT INTO shop_days (day, shop, plays, stand_ins, cuts, failures) VALUES (?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (day, shop) DO UPDATE SET plays = shop_days.plays + excluded.plays,"
        " stand_ins = shop_days.stand_ins + excluded.stand_ins, cuts = shop_days.cuts + excluded.cuts,"
        " failures = shop_days.failures + excluded.failures"));

    for (const ShopMessage &m : messages) {
        if (m.kind == ShopMessage::Kind::Status) {
            const ChainMessages::Status &s = m.status;
            const qint64 statusMs = s.time.isValid() ? s.time.toMSecsSinceEpoch() : 0;
            const qint64 since = statusMs > 0 ? statusMs : m.receivedMs;
            if (!s.online && !s.time.isValid()) {
                if (!exec(offline, {m.shop, since, m.receivedMs}))
                    return fail(QStringLiteral("cannot store a status"), offline.lastError().text());
                continue;
            }
            QJsonObject applied, refused;
            for (auto it = s.applied.begin(); it != s.applied.end(); ++it)
                applied.insert(it.key(), it.value());
            for (auto it = s.refused.begin(); it != s.refused.end(); ++it)
                refused.insert(it.key(), it.value());
            if (!exec(status, {m.shop, int(s.online), since, m.receivedMs, statusMs, s.version,
                               s.playing.join(','), int(s.timetableOn), s.lastItem, s.lastError,
                               QString::fromUtf8(QJsonDocument(applied).toJson(QJsonDocument::Compact)),
                               QString::fromUtf8(QJsonDocument(refused).toJson(QJsonDocument::Compact))}))
                return fail(QStringLiteral("cannot store a status"), status.lastError().text());
            continue;
        }
        const PlayRecord &r = m.record;
        const QString dayText = r.start.date().toString(Qt::ISODate);
        const int hour = r.start.time().hour();
        const bool failed = r.result == PlayRecord::Result::Failed;
        const bool cut = r.result == PlayRecord::Result::Cut;
        // Spoken in full, but by the local voice in place of the cloud's: a
        // result of its own, or (from older shops) a done play with a reason.
        const bool standIn = r.result == PlayRecord::Result::StandIn ||
                             (r.result == PlayRecord::Result::Done && !r.reason.isEmpty());
        const bool done = r.result == PlayRecord::Result::Done || standIn;
        if (!exec(shop, {m.shop, m.receivedMs}))
            return fail(QStringLiteral("cannot store a shop"), shop.lastError().text());
        if (!exec(play, {m.shop, m.id, r.start.toMSecsSinceEpoch(),
                         r.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), dayText, hour, r.tab,
                         r.text, r.voice, int(r.result), int(standIn), r.reason, r.durationMs, m.receivedMs}))
            return fail(QStringLiteral("cannot store a play"), play.lastError().text());
        if (play.numRowsAffected() != 1)
            continue; // handed over before
        ++*added;
        if (!exec(count, {dayText, m.shop, r.tab, r.text, int(done), int(standIn), int(cut), int(failed)}))
            return fail(QStringLiteral("cannot count a play"), count.lastError().text());
        if (!exec(hourly, {m.shop, dayText, hour, r.tab, int(done), int(failed)}))
            return fail(QStringLiteral("cannot count a play"), hourly.lastError().text());
        if (!exec(chain, {dayText, hour, r.tab, int(done), int(failed)}))
            return fail(QStringLiteral("cannot count a play"), chain.lastError().text());
        if (!exec(day, {dayText, m.shop, int(done), int(standIn), int(cut), int(failed)}))
            return fail(QStringLiteral("cannot count a play"), day.lastError().text());
    }
    if (!db.commit())
        return fail(QStringLiteral("cannot commit"), db.lastError().text());
    m_lastError.clear();
    return true;
}

QJsonArray ConsoleStore::shops(const QDate &today)
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT s.shop, s.online, s.since_ms, s.status_ms, s.version, s.playing, s.timetable_on, s.last_item,"
        " s.last_error, s.applied, s.refused, d.plays, d.stand_ins, d.cuts, d.failures FROM shops s"
        " LEFT JOIN shop_days d ON d.day = ? AND d.shop = s.shop ORDER BY s.shop"));
    QJsonArray rows;
    if (!exec(q, {today.toString(Qt::ISODate)})) {
        m_lastError = q.lastError().text();
        return rows;
    }
    while (q.next()) {
        rows.append(QJsonObject{
            {"shop", q.value(0).toString()},
            {"online", q.value(1).toInt() != 0},
            {"since", q.value(2).toDouble()},
            {"statusTime", q.value(3).toDouble()},
            {"version", q.value(4).toString()},
            {"playing", q.value(5).toString()},
            {"timetableOn", q.value(6).toInt() != 0},
            {"lastItem", q.value(7).toString()},
            {"lastError", q.value(8).toString()},
            {"applied", QJsonDocument::fromJson(q.value(9).toString().toUtf8()).object()},
            {"refused", QJsonDocument::fromJson(q.value(10).toString().toUtf8()).object()},
            {"plays", q.value(11).toDouble()},
            {"standIns", q.value(12).toDouble()},
            {"cuts", q.value(13).toDouble()},
            {"failures", q.value(14).toDouble()},
        });
    }
    return rows;
}

QStringList ConsoleStore::shopNames()
{
    QSqlQuery q(database());
    QStringList names;
    if (q.exec(QStringLiteral("SELECT shop FROM shops ORDER BY shop")))
        while (q.next())
            names << q.value(0).toString();
    return names;
}

bool ConsoleStore::addUser(const User &user, QString *error)
{
    QSqlQuery q(database());
    q.prepare(QStringLiteral("INSERT INTO users (name, hash, role, created_ms) VALUES (?, ?, ?, ?)"));
    if (!exec(q, {user.name, user.hash, user.role, nowMs()})) {
        *error = this->user(user.name) ? QStringLiteral("user %1 exists already").arg(user.name)
                                       : q.lastError().text();
        return false;
    }
    return true;
}

std::optional<ConsoleStore::User> ConsoleStore::user(const QString &name)
{
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT name, hash, role FROM users WHERE name = ?"));
    if (!exec(q, {name}) || !q.next())
        return std::nullopt;
    return User{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
}

int ConsoleStore::userCount()
{
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM users")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

qint64 ConsoleStore::recordPush(const QString &user, const QString &mode, const QString &target,
                                const QString &name, const QString &sha256, const QByteArray &list,
                                const std::function<bool()> &work)
{
    QSqlDatabase db = database();
    if (!db.transaction()) {
        fail(QStringLiteral("cannot begin a transaction"), db.lastError().text());
        return -1;
    }
    QSqlQuery q(db);
    const qint64 now = nowMs();
    q.prepare(QStringLiteral("INSERT INTO pushes (time_ms, user_name, mode, target, name, sha256, list)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?)"));
    if (!exec(q, {now, user, mode, target, name, sha256, list})) {
        fail(QStringLiteral("cannot keep the push"), q.lastError().text());
        return -1;
    }
    qint64 id = q.lastInsertId().toLongLong();
    if (isPostgres() || id <= 0) {
        QSqlQuery last(db);
        last.prepare(QStringLiteral("SELECT MAX(id) FROM pushes WHERE time_ms = ? AND sha256 = ?"));
        if (exec(last, {now, sha256}) && last.next())
            id = last.value(0).toLongLong();
    }
    q.prepare(QStringLiteral(
        "INSERT INTO audit (time_ms, user_name, action, target, detail) VALUES (?, ?, 'push', ?, ?)"));
    if (!exec(q, {now, user, target,
                  QStringLiteral("%1 %2 (#%3, sha256 %4)").arg(mode, name).arg(id).arg(sha256.left(12))})) {
        fail(QStringLiteral("cannot keep the audit"), q.lastError().text());
        return -1;
    }
    if (!work()) {
        db.rollback();
        return -1;
    }
    if (!db.commit()) {
        fail(QStringLiteral("cannot commit"), db.lastError().text());
        return -1;
    }
    return id;
}

bool ConsoleStore::recordAnnouncement(const QString &user, const QString &target, const QString &text,
                                      int repeat, const std::function<bool()> &work)
{
    QSqlDatabase db = database();
    if (!db.transaction())
        return fail(QStringLiteral("cannot begin a transaction"), db.lastError().text());
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO audit (time_ms, user_name, action, target, detail) VALUES (?, ?, 'announce', ?, ?)"));
    if (!exec(q, {nowMs(), user, target, QStringLiteral("×%1 %2").arg(repeat).arg(text)}))
        return fail(QStringLiteral("cannot keep the audit"), q.lastError().text());
    if (!work()) {
        db.rollback();
        return false;
    }
    if (!db.commit())
        return fail(QStringLiteral("cannot commit"), db.lastError().text());
    return true;
}

QJsonArray ConsoleStore::pushes(int limit)
{
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT id, time_ms, user_name, mode, target, name, sha256, LENGTH(list)"
                             " FROM pushes ORDER BY id DESC LIMIT ?"));
    QJsonArray rows;
    if (!exec(q, {limit}))
        return rows;
    while (q.next()) {
        rows.append(QJsonObject{{"id", q.value(0).toDouble()},
                                {"time", q.value(1).toDouble()},
                                {"user", q.value(2).toString()},
                                {"mode", q.value(3).toString()},
                                {"target", q.value(4).toString()},
                                {"name", q.value(5).toString()},
                                {"sha256", q.value(6).toString()},
                                {"bytes", q.value(7).toDouble()}});
    }
    return rows;
}

std::optional<QByteArray> ConsoleStore::pushedList(qint64 id, QString *mode, QString *name)
{
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT mode, name, list FROM pushes WHERE id = ?"));
    if (!exec(q, {id}) || !q.next())
        return std::nullopt;
    *mode = q.value(0).toString();
    *name = q.value(1).toString();
    return q.value(2).toByteArray();
}

QJsonArray ConsoleStore::auditLog(int limit)
{
    QSqlQuery q(database());
    q.prepare(QStringLiteral(
        "SELECT time_ms, user_name, action, target, detail FROM audit ORDER BY id DESC LIMIT ?"));
    QJsonArray rows;
    if (!exec(q, {limit}))
        return rows;
    while (q.next()) {
        rows.append(QJsonObject{{"time", q.value(0).toDouble()},
                                {"user", q.value(1).toString()},
                                {"action", q.value(2).toString()},
                                {"target", q.value(3).toString()},
                                {"detail", q.value(4).toString()}});
    }
    return rows;
}

QString ConsoleStore::filterSql(const Filter &filter, QVariantList *binds, bool counts) const
{
    Q_UNUSED(counts)
    QString sql = QStringLiteral(" WHERE day >= ? AND day <= ?");
    *binds << filter.from.toString(Qt::ISODate) << filter.to.toString(Qt::ISODate);
    if (!filter.shop.isEmpty()) {
        sql += QStringLiteral(" AND shop = ?");
        *binds << filter.shop;
    }
    if (!filter.tab.isEmpty()) {
        sql += QStringLiteral(" AND tab = ?");
        *binds << filter.tab;
    }
    if (!filter.text.isEmpty()) {
        sql += QStringLiteral(" AND text LIKE ? ESCAPE '\\'");
        *binds << likePattern(filter.text);
    }
    return sql;
}

QJsonObject ConsoleStore::report(const Filter &filter, int limit)
{
    QVariantList binds;
    const QString where = filterSql(filter, &binds, true);
    QSqlQuery q(database());
    q.setForwardOnly(true);
    QJsonObject result;
    auto failed = [&] {
        m_lastError = q.lastError().text();
        result.insert("error", m_lastError);
        return result;
    };
    // Without a tab or a text, the day's counts per shop hold the totals in
    // far fewer rows.
    const bool byShopDay = filter.tab.isEmpty() && filter.text.isEmpty();
    q.prepare(QStringLiteral("SELECT SUM(plays), SUM(stand_ins), SUM(cuts), SUM(failures) FROM ") +
              (byShopDay ? QStringLiteral("shop_days") : QStringLiteral("play_days")) + where);
    if (!exec(q, binds) || !q.next())
        return failed();
    result.insert("totals", QJsonObject{{"plays", q.value(0).toDouble()},
                                        {"standIns", q.value(1).toDouble()},
                                        {"cuts", q.value(2).toDouble()},
                                        {"failures", q.value(3).toDouble()}});
    // One row a group already: the key of play_days is the report's.
    q.prepare(QStringLiteral("SELECT day, shop, tab, text, plays, stand_ins, cuts, failures FROM play_days") +
              where + QStringLiteral(" ORDER BY day, shop, tab, text LIMIT ?"));
    QVariantList limited = binds;
    limited << limit + 1;
    if (!exec(q, limited))
        return failed();
    QJsonArray rows;
    while (q.next()) {
        if (rows.size() == limit) {
            result.insert("more", true);
            break;
        }
        rows.append(QJsonArray{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString(), q.value(4).toDouble(), q.value(5).toDouble(),
                               q.value(6).toDouble(), q.value(7).toDouble()});
    }
    result.insert("groups", double(rows.size()));
    result.insert("rows", rows);
    return result;
}

bool ConsoleStore::hourly(const Filter &filter, QList<qint64> *plays, QList<qint64> *failures)
{
    QVariantList binds;
    QString sql;
    if (!filter.text.isEmpty()) {
        // Only the items themselves know their text.
        sql = QStringLiteral("SELECT hour, SUM(CASE WHEN result = 0 THEN 1 ELSE 0 END),"
                             " SUM(CASE WHEN result = 2 THEN 1 ELSE 0 END) FROM plays") +
              filterSql(filter, &binds, false);
    } else {
        sql = QStringLiteral("SELECT hour, SUM(plays), SUM(failures) FROM ") +
              (filter.shop.isEmpty() ? QStringLiteral("chain_hours") : QStringLiteral("play_hours")) +
              filterSql(filter, &binds, true);
    }
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(sql + QStringLiteral(" GROUP BY hour"));
    *plays = QList<qint64>(24, 0);
    *failures = QList<qint64>(24, 0);
    if (!exec(q, binds)) {
        m_lastError = q.lastError().text();
        return false;
    }
    while (q.next()) {
        const int h = q.value(0).toInt();
        if (h >= 0 && h < 24) {
            (*plays)[h] = q.value(1).toLongLong();
            (*failures)[h] = q.value(2).toLongLong();
        }
    }
    return true;
}

bool ConsoleStore::plays(const Filter &filter, qint64 maxRows,
                         const std::function<void(const QStringList &)> &row, qint64 *count)
{
    QVariantList binds;
    const QString where = filterSql(filter, &binds, false);
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM plays") + where);
    if (!exec(q, binds) || !q.next()) {
        m_lastError = q.lastError().text();
        return false;
    }
    *count = q.value(0).toLongLong();
    if (*count > maxRows)
        return false;
    q.prepare(
        QStringLiteral("SELECT shop, start_local, tab, text, voice, result, stand_in, reason, duration_ms,"
                       " msg_id FROM plays") +
        where + QStringLiteral(" ORDER BY start_ms, shop, id"));
    if (!exec(q, binds)) {
        m_lastError = q.lastError().text();
        return false;
    }
    while (q.next()) {
        PlayRecord::Result result = PlayRecord::Result(q.value(5).toInt());
        row({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
             q.value(4).toString(),
             q.value(6).toInt() ? QStringLiteral("代播") : PlayRecord::resultName(result),
             q.value(7).toString(), QString::number(q.value(8).toLongLong()), q.value(9).toString()});
    }
    return true;
}
