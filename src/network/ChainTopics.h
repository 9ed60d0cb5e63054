#pragma once

#include "core/Mode.h"

#include <QString>
#include <QStringList>

#include <optional>

// The topics of a chain on the broker, all below "ostrevan/<chain>/":
//   all/plan/<mode>, store/<store>/plan/<mode>   a mode's list file (retained)
//   all/announce, store/<store>/announce          an announcement to speak now
//   store/<store>/status                          the shop's status (retained)
//   store/<store>/history                         one message per spoken item
// <mode> is text, price or timer.
namespace ChainTopics {

QString modeName(Mode mode);
std::optional<Mode> modeFromName(const QString &name);

// An empty `store` names the topic for all shops.
QString plan(const QString &chain, const QString &store, Mode mode);
QString announce(const QString &chain, const QString &store);
QString status(const QString &chain, const QString &store);
QString history(const QString &chain, const QString &store);
// Every shop's status, for the head office.
QString allStatuses(const QString &chain);
// Every shop's spoken items, for the head office's console.
QString allHistories(const QString &chain);

// What a shop subscribes to: its own topics first, then the chain's, so that
// the retained list of its own arrives before the one for all shops.
QStringList shopSubscriptions(const QString &chain, const QString &store);

struct Topic
{
    enum class Kind { Plan, Announce, Status, History, Other };
    Kind kind = Kind::Other;
    bool forAll = false;
    QString store; // empty for the topics of all shops
    std::optional<Mode> mode;
};
// Reads a topic of `chain`; anything else is Other.
Topic parse(const QString &chain, const QString &topic);

} // namespace ChainTopics
