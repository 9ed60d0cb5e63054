#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The signed-in browsers: a session id (random, 256 bits, the cookie's value)
// names a user, the user's role and the token every change must carry
// (against cross-site requests). Sessions end after kIdleMs without a request
// and at sign-out; they live in memory, so a restart of the console signs
// everyone out.
class SessionBook
{
public:
    struct Session
    {
        QString user;
        QString role;
        QByteArray csrf;
        qint64 lastMs = 0;
    };

    static constexpr qint64 kIdleMs = 8 * 3600 * 1000;

    // Returns the new session's id.
    QByteArray open(const QString &user, const QString &role, qint64 nowMs);
    // The session of `id`, refreshed; nothing when unknown or expired.
    std::optional<Session> find(const QByteArray &id, qint64 nowMs);
    void close(const QByteArray &id);
    // Ends every session of `user`.
    void closeUser(const QString &user);

    static QByteArray randomToken();

private:
    QHash<QByteArray, Session> m_sessions;
};
