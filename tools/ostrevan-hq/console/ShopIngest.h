#pragma once

#include "ShopMessage.h"

#include "network/NetworkConfig.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ConsoleStore;
class MqttClient;
class QTimer;

// Takes every shop's status and spoken items from the broker into the
// database. The console's broker session is kept by the broker while the
// console is away (a fixed client id, not cleaned), so what the shops send
// meanwhile is handed over at the next connection; the retained statuses come
// with every subscription. Messages are written in batches, one transaction
// each; while the database refuses them they wait here (up to kMaxPending)
// and are tried again. What is not a well-formed message of a shop is stored
// nowhere and counted.
class ShopIngest : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFlushMs = 250;
    static constexpr int kMaxPending = 500000;
    static constexpr int kMaxPayload = 16 * 1024;
    static constexpr int kMaxText = 2000;

    ShopIngest(const NetworkConfig &config, ConsoleStore *store, QObject *parent = nullptr);
    ~ShopIngest() override;

    void start();
    void stop();
    MqttClient *client() const { return m_client; }

    // Reads one message of `topic`; nothing, with `why`, when it is not a
    // well-formed status or spoken item of a shop of `chain`.
    static std::optional<ShopMessage> read(const QString &chain, const QString &topic,
                                           const QByteArray &payload, qint64 receivedMs, QString *why);

    bool brokerConnected() const;
    QString brokerError() const;
    QString databaseError() const { return m_databaseError; }
    qint64 malformed() const { return m_malformed; }
    QString lastMalformed() const { return m_lastMalformed; }
    qint64 stored() const { return m_stored; }
    qint64 received() const { return m_received; }
    qint64 dropped() const { return m_dropped; }
    int pending() const { return int(m_pending.size()); }

public slots:
    // Writes what waits now.
    bool flush();

signals:
    // Something was written: shops' rows may have changed.
    void changed();
    void brokerChanged();

private slots:
    void onMessage(const QString &topic, const QByteArray &payload, bool retained);

private:
    const NetworkConfig m_config;
    ConsoleStore *m_store;
    MqttClient *m_client;
    QTimer *m_timer;
    QList<ShopMessage> m_pending;
    QString m_databaseError;
    qint64 m_malformed = 0;
    QString m_lastMalformed;
    qint64 m_stored = 0;
    qint64 m_received = 0;
    qint64 m_dropped = 0;
};
