#pragma once

#include "network/ChainShop.h"
#include "network/NetworkConfig.h"

#include <QObject>
#include <QString>

#include <memory>

class ChainSync;

// A shop without widgets or sound, joined to the chain through the real
// ChainSync: lists are checked as the program checks them, and an
// announcement is "spoken" at once, each repeat sent to the history topic
// like the speech worker's finish report. play() sends an item of a list.
class SimShop : public QObject, public ChainShop
{
    Q_OBJECT

public:
    SimShop(const NetworkConfig &config, const QString &stateFile, QObject *parent = nullptr);
    ~SimShop() override;

    void start();
    void stop();
    ChainSync *sync() const { return m_sync.get(); }

    // Sends a finished item now (kept in the backlog while the broker is away).
    void play(const QString &tab, const QString &text, bool failed = false,
              const QString &reason = QString());

    QString applyList(Mode mode, const QByteArray &list) override;
    void announce(const QString &text, int repeat) override;
    State state() const override;

    int applied = 0;
    int announced = 0;

signals:
    void listApplied();

private:
    std::unique_ptr<ChainSync> m_sync;
};
