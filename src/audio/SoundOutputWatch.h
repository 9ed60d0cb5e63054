#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Watches whether the shop's sound can be heard at all, whether anything
// plays or not: on Linux a connection of its own to the sound server, which
// notices at once when the server goes away and is tried again every
// kRetryMs until it answers; a server left with only its stand-in sink (every
// device removed) counts as lost too. Elsewhere it follows the system's list
// of audio outputs. Reports come as signals from the watch's own event thread.
class SoundOutputWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRetryMs = 500;
    // A server that takes the connection but does not answer counts as gone.
    static constexpr int kConnectTimeoutMs = 1500;

    explicit SoundOutputWatch(QObject *parent = nullptr);
    // Stops the event thread before anything goes, so no report comes later.
    ~SoundOutputWatch() override;

    // Starts watching; the first report says how things stand now.
    void start();

signals:
    // Sound cannot be heard; `why` for the log.
    void lost(const QString &why);
    // Sound can be heard again (also the first report when all is well).
    void back();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
