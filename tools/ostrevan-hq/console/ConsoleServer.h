#pragma once

#include "LoginLimiter.h"
#include "SessionBook.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ConsoleStore;
class QTcpSocket;
class QTimer;
class ShopIngest;

// The head office's web console: the pages (compiled in) and their JSON API.
//   GET  /api/session /api/state /api/shops /api/pushes /api/pushes/<id>
//        /api/report /api/plays /api/report.csv /api/chart.svg /api/audit
//   GET  /api/events        server-sent events: changed shops, broker and database state
//   POST /api/login /api/logout /api/check /api/push /api/announce
// Every request but the pages and the sign-in needs a session cookie
// (HttpOnly, SameSite=Strict); every POST must come from the console's own
// origin (Origin, else Referer) and, but the sign-in, carry the session's
// token in X-CSRF-Token. Pushing and announcing is for the 管理员 role.
class ConsoleServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    static constexpr qsizetype kMaxBody = 2 * 1024 * 1024;
    static constexpr int kEventMs = 1000;
    static constexpr qint64 kMaxCsvRows = 2000000;

    ConsoleServer(ConsoleStore *store, ShopIngest *ingest, const QString &chain, bool tls,
                  QObject *parent = nullptr);
    ~ConsoleServer() override;

    // The time, in ms, that sessions and the sign-in limit go by; tests move it.
    void setNow(std::function<qint64()> now) { m_now = std::move(now); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Reply
    {
        int status = 200;
        QByteArray type = "application/json; charset=utf-8";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    Reply route(const QHttpServerRequest &request, QTcpSocket *socket, bool *streaming);
    Reply asset(const QString &path);
    Reply login(const QHttpServerRequest &request);
    Reply check(const QJsonObject &body);
    Reply push(const SessionBook::Session &session, const QJsonObject &body);
    Reply announce(const SessionBook::Session &session, const QJsonObject &body);
    Reply shops();
    Reply pushes();
    Reply state();
    Reply report(const QHttpServerRequest &request, const QString &what);
    // Every shop's row, read again at most once a second while items arrive.
    const QJsonArray &shopRows();
    void openEvents(QTcpSocket *socket, const QByteArray &sessionId);
    void sendEvents();

    QByteArray sessionId(const QHttpServerRequest &request) const;
    bool sameOrigin(const QHttpServerRequest &request) const;
    // The stores a change is for: empty `stores` means every shop. Returns
    // false with `why` for a name that is not a shop's.
    static bool readStores(const QJsonObject &body, QStringList *stores, QString *why);
    bool publish(const QStringList &topics, const QByteArray &payload, bool retain);
    static Reply json(const QJsonObject &object, int status = 200);
    static Reply error(int status, const QString &message);
    void write(QTcpSocket *socket, const QHttpServerRequest &request, const Reply &reply);

    ConsoleStore *m_store;
    ShopIngest *m_ingest;
    const QString m_chain;
    const bool m_tls;
    std::function<qint64()> m_now;
    SessionBook m_sessions;
    LoginLimiter m_limiter;

    struct Listener
    {
        QPointer<QTcpSocket> socket;
        QByteArray session;
    };
    QList<Listener> m_listeners;
    QHash<QString, QJsonObject> m_sent; // the shop rows last sent to listeners
    QJsonArray m_rows;
    QByteArray m_shopsBody; // /api/shops of m_rows
    bool m_rowsStale = true;
    QElapsedTimer m_rowsAge;
    bool m_dirty = true;
    QString m_sentState;
    QTimer *m_events;
};
