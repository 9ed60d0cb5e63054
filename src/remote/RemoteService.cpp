/*
 * Owns the phone list, the pairing code and the server, and keeps m_config and m_notice matching
 * what the server does. Every apply or start from the settings restarts the server and emits
 * stateChanged, and so does every new pairing code.
 */
#include "remote/RemoteService.h"

#include "remote/RemotePairing.h"
#include "remote/RemotePhones.h"
#include "remote/RemoteServer.h"

#include "log/Log.h"

RemoteService::RemoteService(RemoteBackend *backend, QObject *parent)
    : QObject(parent), m_phones(new RemotePhones(RemotePhones::defaultPath(), this)),
      m_pairing(new RemotePairing(this)), m_server(new RemoteServer(backend, m_phones, m_pairing, this))
{
    connect(m_pairing, &RemotePairing::codeChanged, this, &RemoteService::stateChanged);
}

RemoteService::~RemoteService()
{
    m_server->stop();
}

void RemoteService::startFromSettings()
{
    m_config = RemoteConfig::read();
    m_notice = start();
    emit stateChanged();
}

QString RemoteService::apply(const RemoteConfig &config)
{
    m_config = config;
    // A failed save is reported only if the server starts cleanly; a start error replaces it.
    m_notice = config.write() ? QString() : QStringLiteral("手机遥控的设置无法保存");
    const QString why = start();
    if (!why.isEmpty())
        m_notice = why;
    emit stateChanged();
    return m_notice;
}

QString RemoteService::start()
{
    m_server->stop();
    // Switched off: the server stays stopped and there is no notice.
    if (!m_config.enabled)
        return {};
    const QString why = m_server->start(m_config);
    if (!why.isEmpty())
        WLOG(LogError, "phone remote stays off: %s", why.toUtf8().constData());
    return why;
}

bool RemoteService::running() const
{
    return m_server->listening();
}

QStringList RemoteService::urls() const
{
    return m_server->urls();
}

QString RemoteService::pairingLink() const
{
    const QStringList all = m_server->urls();
    if (all.isEmpty())
        return {};
    return all.first() + QStringLiteral("#code=") + m_pairing->code();
}
