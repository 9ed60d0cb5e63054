/*
 * Runs a test shop that owns its ChainSync. start() and stop() pass straight to the sync.
 * applyList() counts the lists that PushedList::check accepts, and announce() defers its plays to
 * the event loop. Every play() builds a fixed-shape record and hands it to itemFinished().
 */
#include "SimShop.h"

#include "app/PushedList.h"
#include "network/ChainSync.h"

#include <QDateTime>
#include <QTimer>

SimShop::SimShop(const NetworkConfig &config, const QString &stateFile, QObject *parent)
    : QObject(parent), m_sync(std::make_unique<ChainSync>(config, this, stateFile))
{
}

SimShop::~SimShop()
{
    // Destroys the sync explicitly while this shop is still whole, since ChainSync was constructed
    // with a pointer to it.
    m_sync.reset();
}

void SimShop::start()
{
    m_sync->start();
}

void SimShop::stop()
{
    m_sync->stop();
}

void SimShop::play(const QString &tab, const QString &text, bool failed, const QString &reason)
{
    PlayRecord r;
    r.start = QDateTime::currentDateTime();
    r.durationMs = 1800;
    r.tab = tab;
    r.text = text;
    r.voice = QStringLiteral("zh-CN-local");
    r.result = failed ? PlayRecord::Result::Failed : PlayRecord::Result::Done;
    r.reason = reason;
    m_sync->itemFinished(r);
}

QString SimShop::applyList(Mode mode, const QByteArray &list)
{
    const QString why = PushedList::check(mode, list);
    if (why.isEmpty()) {
        // An empty reason means accepted; only then are the count raised and listApplied emitted.
        // The reason is returned either way.
        ++applied;
        emit listApplied();
    }
    return why;
}

void SimShop::announce(const QString &text, int repeat)
{
    ++announced;
    // Spoken after the message is handled, as the speech worker would.
    QTimer::singleShot(0, this, [this, text, repeat] {
        // A repeat of 0 or less plays nothing.
        for (int i = 0; i < repeat; ++i)
            play(QStringLiteral("插播"), text);
    });
}

ChainShop::State SimShop::state() const
{
    State s;
    s.playing = {Mode::Price};
    s.timetableOn = true;
    return s;
}
