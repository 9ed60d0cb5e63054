#pragma once

#include "core/Mode.h"
#include "history/PlayRecord.h"
#include "network/NetworkConfig.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <deque>
#include <optional>

class ChainShop;
class MqttClient;

// The shop's side of the chain: it keeps the shop connected to the broker
// and
// - applies the lists the head office leaves on the plan topics, the shop's
//   own topic before the one for all shops, each list once (a list already
//   applied, also before a restart, is not applied again when the broker
//   hands it over anew), and refuses what is not a list of that mode; a
//   list is marked as being applied before it is, so a list whose loading
//   ended the program (a kill, a crash, a hang cut short) is refused with a
//   reason at the next start instead of being loaded again;
// - has announcements spoken;
// - keeps the shop's retained status up to date (the broker's last will
//   marks it offline when the program vanishes), and sends each spoken item
//   to the history topic (kept while the broker is away, up to a limit).
// Lives on the GUI thread.
class ChainSync : public QObject
{
    Q_OBJECT

public:
    // `shop` is not owned and must outlive this object. `stateFile` keeps
    // which lists were applied, across restarts.
    ChainSync(const NetworkConfig &config, ChainShop *shop, const QString &stateFile,
              QObject *parent = nullptr);
    // Says goodbye (see stop()).
    ~ChainSync() override;

    static constexpr int kHistoryBacklog = 1000;
    // How often the shop's state is looked at for a change of the status.
    static constexpr int kStatusPollMs = 2000;

    void start();
    // Marks the shop offline and ends the connection.
    void stop();

    bool isOnline() const;
    // The last message that could not be used, or the last connection
    // failure; empty when all is well.
    QString lastError() const;
    MqttClient *client() const { return m_client; }

public slots:
    // The shop's state changed: the status is sent again if it differs.
    void refreshStatus();
    // An item was spoken. Call on this object's thread.
    void itemFinished(const PlayRecord &record);

signals:
    void listApplied(Mode mode, bool fromStoreTopic);
    void listRefused(Mode mode, const QString &reason);
    void announcementReceived(const QString &text, int repeat);
    void onlineChanged(bool online);

private slots:
    void onConnected();
    void onDisconnected();
    void onMessage(const QString &topic, const QByteArray &payload, bool retained);

private:
    void handleList(Mode mode, bool forAll, const QByteArray &payload);
    void handleAnnouncement(const QByteArray &payload, bool retained);
    void publishStatus(bool always);
    // `source` names what failed (a mode, or the announcements); a later
    // success of the same source clears the error.
    void setError(const QString &source, const QString &error);
    void clearError(const QString &source);
    void saveApplied();
    // Marks the list with this digest as being applied (empty: none is).
    void saveAttempt(Mode mode, const QByteArray &hash);

    const NetworkConfig m_config;
    ChainShop *m_shop;
    const QString m_stateFile;
    MqttClient *m_client;

    // The last payloads of the plan topics, per mode; empty when none is retained.
    std::array<QByteArray, 3> m_forAll;
    std::array<QByteArray, 3> m_forStore;
    // SHA-256 of the list last applied and of the last one refused, per mode.
    std::array<QByteArray, 3> m_applied;
    std::array<QByteArray, 3> m_refused;
    // A list whose loading never finished before this start: refused once it
    // is handed over again, with the reason below.
    std::array<QByteArray, 3> m_interrupted;

    QString m_lastItem;
    QString m_error;
    QString m_errorSource;
    QByteArray m_sentStatus; // without its time
    std::deque<QByteArray> m_backlog;
};
