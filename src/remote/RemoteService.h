#pragma once

#include "remote/RemoteConfig.h"

#include <QObject>
#include <QString>
#include <QStringList>

class RemoteBackend;
class RemotePairing;
class RemotePhones;
class RemoteServer;

// The phone remote as the program runs it, with or without a window: the
// paired phones, the pairing code and the server, started as remote.ini
// says. A port that is taken leaves the server off and says why; nothing
// else in the program notices.
class RemoteService : public QObject
{
    Q_OBJECT

public:
    // `backend` is not owned and outlives the service.
    explicit RemoteService(RemoteBackend *backend, QObject *parent = nullptr);
    ~RemoteService() override;

    RemoteConfig config() const { return m_config; }
    // Saves `config` and starts or stops the server to match. Returns the
    // notice of a server that could not start (empty otherwise).
    QString apply(const RemoteConfig &config);
    // Starts the server when the saved settings say so.
    void startFromSettings();

    bool running() const;
    QStringList urls() const;
    // Why the server is off although switched on; empty otherwise.
    QString notice() const { return m_notice; }
    // The address a phone opens to pair: the first URL with the pairing code.
    QString pairingLink() const;

    RemotePairing *pairing() const { return m_pairing; }
    RemotePhones *phones() const { return m_phones; }

signals:
    void stateChanged();

private:
    QString start();

    RemoteConfig m_config;
    QString m_notice;
    RemotePhones *m_phones;
    RemotePairing *m_pairing;
    RemoteServer *m_server;
};
