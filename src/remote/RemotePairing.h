#pragma once

#include "remote/RemoteLockout.h"

#include <QObject>
#include <QString>

// The 6-digit code the PC shows for pairing a phone. It is used once: a
// phone that pairs with it gets a new one shown. Wrong codes count towards
// the lockout.
class RemotePairing : public QObject
{
    Q_OBJECT

public:
    enum class Result { Paired, Wrong, Locked };

    explicit RemotePairing(QObject *parent = nullptr);

    QString code() const { return m_code; }
    // Draws a fresh code (the operator may ask for one too).
    void renew();
    // Checks `code`; on success the code is spent and a new one drawn.
    // `lockedSeconds` says how long pairing stays locked after Locked.
    Result attempt(const QString &code, int *lockedSeconds);

signals:
    void codeChanged(const QString &code);

private:
    QString m_code;
    RemoteLockout m_lockout;
};
