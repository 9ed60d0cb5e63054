#pragma once

#include "network/NetworkConfig.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct mosquitto;
struct mosquitto_message;

// One connection to the broker, kept up on a thread of its own: it connects,
// subscribes to its topic filters after every connection, and when the broker
// is lost or cannot be reached it tries again after a growing wait (see
// ReconnectDelay), whatever the cause (no network, a broker restart, a name
// that does not resolve yet, a refused certificate), until it is stopped.
//
// Signals are emitted from that thread; receivers living elsewhere get them
// queued. publish() may be called from any thread.
class MqttClient : public QObject
{
    Q_OBJECT

public:
    MqttClient(const NetworkConfig &config, const QString &clientId, QObject *parent = nullptr);
    // Stops without a last message (see stop()).
    ~MqttClient() override;

    // Set before start(): the broker publishes this when the connection breaks
    // without a proper goodbye (a killed program, a lost network).
    void setWill(const QString &topic, const QByteArray &payload, bool retain);
    // Set before start(): subscribed after each connection, in this order, QoS 1.
    void setSubscriptions(const QStringList &filters);
    // Set before start(): the broker keeps the subscriptions of this client id
    // and queues their messages while it is away, to hand them over at the
    // next connection. Off by default.
    void setPersistentSession(bool persistent) { m_persistent = persistent; }
    // Set before start().
    void setReconnectDelay(int firstMs, int maxMs);

    void start();
    // Ends the connection for good. A last message, if given, is published and
    // acknowledged first (waiting at most `waitMs`); then the client says
    // goodbye, so the broker drops the last will. Returns when the thread has ended.
    void stop(const QString &lastTopic = QString(), const QByteArray &lastPayload = QByteArray(),
              bool retain = true, int waitMs = 2000);

    bool isConnected() const { return m_connected; }
    // Connections made so far (a reconnection counts again).
    int connections() const { return m_connections; }
    // Why the last attempt failed or the connection was lost; empty while connected.
    QString lastError() const;

    // Queues a message with QoS 1; false when not connected or refused.
    bool publish(const QString &topic, const QByteArray &payload, bool retain);
    // Publishes and waits for the broker's acknowledgement; false on timeout.
    bool publishAndWait(const QString &topic, const QByteArray &payload, bool retain, int waitMs);
    // Waits until connected (and subscribed, when there are filters); false on timeout.
    bool waitUntilReady(int waitMs);

signals:
    void connected();
    void disconnected(const QString &reason);
    // The broker acknowledged the subscriptions of the current connection:
    // the retained messages of those topics follow.
    void subscribed();
    void messageReceived(const QString &topic, const QByteArray &payload, bool retained);

private:
    static void onConnect(mosquitto *, void *self, int rc);
    static void onSubscribe(mosquitto *, void *self, int mid, int count, const int *granted);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message);
    static void onPublish(mosquitto *, void *self, int mid);
    static void onLog(mosquitto *, void *self, int level, const char *text);

    void run();
    bool configure();
    // Sleeps `ms` or until stopped; false when stopped.
    bool pause(int ms);
    void setError(const QString &error);
    void lost(const QString &reason);

    const NetworkConfig m_config;
    const QByteArray m_clientId;
    QByteArray m_willTopic, m_willPayload;
    bool m_willRetain = false;
    QStringList m_filters;
    int m_firstDelayMs;
    int m_maxDelayMs;
    bool m_persistent = false;

    mosquitto *m_mosq = nullptr;
    std::jthread m_thread; // ends on m_stopping, which the publishing waits watch too
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_subscribed{false};
    std::atomic<int> m_connections{0};
    int m_subscribeMid = -1; // loop thread only

    mutable std::mutex m_lock; // guards what follows
    std::condition_variable m_changed;
    QSet<int> m_acked; // message ids acknowledged lately
    std::deque<int> m_ackOrder;
    QString m_lastError;
    QString m_attemptError; // what went wrong first in the current attempt
    QString m_tlsDetail;    // the library's last error line of the current attempt
};
