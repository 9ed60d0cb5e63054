#include "SessionBook.h"

#include <sodium.h>

QByteArray SessionBook::randomToken()
{
    if (sodium_init() < 0)
        return {};
    QByteArray bytes(32, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray SessionBook::open(const QString &user, const QString &role, qint64 nowMs)
{
    // Old sessions are swept here, so the book does not grow without end.
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = nowMs - it->lastMs > kIdleMs ? m_sessions.erase(it) : std::next(it);
    const QByteArray id = randomToken();
    m_sessions.insert(id, Session{user, role, randomToken(), nowMs});
    return id;
}

std::optional<SessionBook::Session> SessionBook::find(const QByteArray &id, qint64 nowMs)
{
    auto it = m_sessions.find(id);
    if (id.isEmpty() || it == m_sessions.end())
        return std::nullopt;
    if (nowMs - it->lastMs > kIdleMs) {
        m_sessions.erase(it);
        return std::nullopt;
    }
    it->lastMs = nowMs;
    return *it;
}

void SessionBook::close(const QByteArray &id)
{
    m_sessions.remove(id);
}

void SessionBook::closeUser(const QString &user)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = it->user == user ? m_sessions.erase(it) : std::next(it);
}
