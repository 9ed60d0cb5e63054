#include "LoginLimiter.h"

qint64 LoginLimiter::waitFor(QList<qint64> &failures, qint64 nowMs)
{
    while (!failures.isEmpty() && nowMs - failures.first() >= kWindowMs)
        failures.removeFirst();
    if (failures.size() < kMaxFailures)
        return 0;
    return failures.first() + kWindowMs - nowMs;
}

qint64 LoginLimiter::waitMs(const QString &address, const QString &user, qint64 nowMs)
{
    qint64 wait = 0;
    if (auto it = m_byAddress.find(address); it != m_byAddress.end())
        wait = std::max(wait, waitFor(*it, nowMs));
    if (auto it = m_byUser.find(user.toLower()); it != m_byUser.end())
        wait = std::max(wait, waitFor(*it, nowMs));
    return wait;
}

void LoginLimiter::failed(const QString &address, const QString &user, qint64 nowMs)
{
    // Bounded: a flood of names cannot fill the memory.
    if (m_byUser.size() > 100000)
        m_byUser.clear();
    if (m_byAddress.size() > 100000)
        m_byAddress.clear();
    m_byAddress[address].append(nowMs);
    m_byUser[user.toLower()].append(nowMs);
}

void LoginLimiter::succeeded(const QString &address, const QString &user)
{
    m_byAddress.remove(address);
    m_byUser.remove(user.toLower());
}
