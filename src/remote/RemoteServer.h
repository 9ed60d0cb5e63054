#pragma once

#include "remote/RemoteApi.h"
#include "remote/RemoteConfig.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QTimer;
class QWebSocket;

// The phone page's web server: serves RemoteApi over HTTP (or HTTPS with the
// shop's certificate) on the configured addresses, and pushes the state to
// every open page over a WebSocket (/api/live) within a moment of a change.
class RemoteServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    // None is owned; all outlive the server.
    RemoteServer(RemoteBackend *backend, RemotePhones *phones, RemotePairing *pairing,
                 QObject *parent = nullptr);
    ~RemoteServer() override;

    // Listens as `config` says. Returns an empty string when listening on
    // every address, else why not (Chinese, for the settings page); the
    // server then listens on none.
    QString start(const RemoteConfig &config);
    void stop();
    bool listening() const { return !m_ports.isEmpty(); }
    // The port listened on (the configured one, or the one chosen for port 0).
    quint16 port() const { return m_ports.isEmpty() ? 0 : m_ports.first(); }
    // The page's addresses, "http://192.168.1.20:8686/".
    QStringList urls() const { return m_urls; }
    int liveConnections() const { return int(m_live.size()); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void acceptLive();
    void sendState();
    void dropPhone(const QString &id);

    RemoteBackend *m_backend;
    RemotePhones *m_phones;
    RemoteApi m_api;
    bool m_https = false;
    QList<quint16> m_ports;
    QStringList m_urls;
    QHash<QWebSocket *, QString> m_live; // open pages and the phone of each
    QTimer *m_push = nullptr;            // gathers a burst of changes into one push
};
