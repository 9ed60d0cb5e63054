#pragma once

#include <QHash>
#include <QList>
#include <QString>

// Slows down password guessing: after kMaxFailures failed sign-ins within
// kWindowMs, from one address or for one user name, further attempts from
// that address or for that name are refused until the oldest failure is
// kWindowMs old. A success clears the name's and the address's failures.
class LoginLimiter
{
public:
    static constexpr int kMaxFailures = 5;
    static constexpr qint64 kWindowMs = 5 * 60 * 1000;

    // 0 when an attempt may go ahead, else the ms to wait.
    qint64 waitMs(const QString &address, const QString &user, qint64 nowMs);
    void failed(const QString &address, const QString &user, qint64 nowMs);
    void succeeded(const QString &address, const QString &user);

private:
    qint64 waitFor(QList<qint64> &failures, qint64 nowMs);

    QHash<QString, QList<qint64>> m_byAddress;
    QHash<QString, QList<qint64>> m_byUser;
};
