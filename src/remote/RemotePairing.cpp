/*
 * Holds the current one-time pairing code and checks phones' attempts against it. The lockout is
 * asked before any comparison and told of each wrong code. A match draws a fresh code, and every
 * new code is announced through codeChanged.
 */
#include "remote/RemotePairing.h"

#include "log/Log.h"

#include <QRandomGenerator>

RemotePairing::RemotePairing(QObject *parent) : QObject(parent)
{
    renew();
}

void RemotePairing::renew()
{
    // bounded(1000000) gives 0 to 999999, padded to six digits: 4213 becomes "004213".
    m_code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    emit codeChanged(m_code);
}

RemotePairing::Result RemotePairing::attempt(const QString &code, int *lockedSeconds)
{
    *lockedSeconds = m_lockout.lockedForSeconds();
    if (*lockedSeconds > 0)
        return Result::Locked;
    // Compared in full whatever the first wrong digit, so timing tells nothing.
    int difference = code.size() != m_code.size() ? 1 : 0;
    for (qsizetype i = 0; i < m_code.size(); ++i)
        difference |= (i < code.size() ? code.at(i).unicode() : 0) ^ m_code.at(i).unicode();
    if (difference == 0) {
        renew();
        return Result::Paired;
    }
    // Only the code that trips the lock reports Locked here; later calls stop at the check at the
    // top until the lock runs out.
    if (m_lockout.wrong()) {
        *lockedSeconds = m_lockout.lockedForSeconds();
        WLOG(LogWarning, "phone remote: %d wrong pairing codes within a minute, pairing locked for %d s",
             RemoteLockout::kMaxWrong, *lockedSeconds);
        return Result::Locked;
    }
    WLOG(LogWarning, "%s", "phone remote: wrong pairing code");
    return Result::Wrong;
}
