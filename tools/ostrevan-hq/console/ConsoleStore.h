#pragma once

#include "ShopMessage.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// The console's database: SQLite or PostgreSQL through Qt SQL, one schema for
// both, brought up to date at open() by numbered migrations, each in a
// transaction of its own.
//
// Every spoken item is kept once: its row is keyed by shop and item id, and
// the counts per hour and per day grow only when that row is new. Every write
// is one transaction: a database that is locked or full keeps nothing of it.
class ConsoleStore
{
public:
    struct User
    {
        QString name;
        QString hash; // Argon2id, libsodium's string form
        QString role; // "admin" or "viewer"
    };

    struct Filter
    {
        QDate from, to; // the shops' own days, both included
        QString shop;   // empty: every shop
        QString tab;    // empty: every tab
        QString text;   // a part of the text; empty: any
    };

    ConsoleStore();
    ~ConsoleStore();
    ConsoleStore(const ConsoleStore &) = delete;
    ConsoleStore &operator=(const ConsoleStore &) = delete;

    // `url`: empty or sqlite:FILE for SQLite (`sqlitePath` when empty),
    // postgresql://user:password@host:port/name for PostgreSQL. Applies the
    // migrations up to `upTo` (all by default).
    bool open(const QString &url, const QString &sqlitePath, QString *error, int upTo = -1);
    bool isPostgres() const;
    int schemaVersion() const;
    static int latestVersion();
    QString lastError() const { return m_lastError; }

    // Stores a batch in one transaction; `added` counts the items that were new.
    bool ingest(const QList<ShopMessage> &messages, int *added);

    // Every shop with its day's counts (`today`).
    QJsonArray shops(const QDate &today);
    QStringList shopNames();

    bool addUser(const User &user, QString *error);
    std::optional<User> user(const QString &name);
    int userCount();

    // A push or an announcement, kept with who did it. `work` runs inside the
    // same transaction; when it fails nothing is kept.
    qint64 recordPush(const QString &user, const QString &mode, const QString &target, const QString &name,
                      const QString &sha256, const QByteArray &list, const std::function<bool()> &work);
    bool recordAnnouncement(const QString &user, const QString &target, const QString &text, int repeat,
                            const std::function<bool()> &work);
    QJsonArray pushes(int limit);
    std::optional<QByteArray> pushedList(qint64 id, QString *mode, QString *name);
    QJsonArray auditLog(int limit);

    // Counts by shop, day, tab and text (at most `limit` rows; "more" when
    // there are more) and the totals.
    QJsonObject report(const Filter &filter, int limit);
    // Completed plays per hour of the day (24), failures apart.
    bool hourly(const Filter &filter, QList<qint64> *plays, QList<qint64> *failures);
    // Each play in the filter, oldest first; `row` is called for each. False
    // (and nothing called) when more than `maxRows` match.
    bool plays(const Filter &filter, qint64 maxRows, const std::function<void(const QStringList &)> &row,
               qint64 *count);

    QSqlDatabase database() const;

private:
    bool migrate(int upTo, QString *error);
    bool fail(const QString &what, const QString &error);
    QString filterSql(const Filter &filter, QVariantList *binds, bool counts) const;

    QString m_connection;
    QString m_lastError;
};
