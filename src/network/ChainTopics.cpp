/*
 * Builds the broker topic names of a chain and reads them back. base() picks the prefix,
 * "ostrevan/<chain>/all" for an empty store or "ostrevan/<chain>/store/<store>", and each builder
 * appends its suffix, so plan("north", "12", Mode::Price) gives
 * "ostrevan/north/store/12/plan/price". parse() splits a topic at "/" and walks the same levels
 * back, leaving Kind::Other for anything it does not recognise.
 */
#include "network/ChainTopics.h"

namespace ChainTopics {

namespace {

QString base(const QString &chain, const QString &store)
{
    return store.isEmpty() ? QStringLiteral("ostrevan/%1/all").arg(chain)
                           : QStringLiteral("ostrevan/%1/store/%2").arg(chain, store);
}

} // namespace

QString modeName(Mode mode)
{
    switch (mode) {
    case Mode::Text:
        return QStringLiteral("text");
    case Mode::Price:
        return QStringLiteral("price");
    case Mode::Timer:
        return QStringLiteral("timer");
    }
    // Reached only for a value the switch does not name, which gets an empty name.
    return {};
}

std::optional<Mode> modeFromName(const QString &name)
{
    // Each mode of Modes::kAll is compared by its name, so a name that modeName() does not produce
    // gives nullopt.
    for (Mode mode : Modes::kAll) {
        if (modeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

QString plan(const QString &chain, const QString &store, Mode mode)
{
    return base(chain, store) + QStringLiteral("/plan/") + modeName(mode);
}

QString announce(const QString &chain, const QString &store)
{
    return base(chain, store) + QStringLiteral("/announce");
}

QString status(const QString &chain, const QString &store)
{
    return base(chain, store) + QStringLiteral("/status");
}

QString history(const QString &chain, const QString &store)
{
    return base(chain, store) + QStringLiteral("/history");
}

QString allStatuses(const QString &chain)
{
    return QStringLiteral("ostrevan/%1/store/+/status").arg(chain);
}

QString allHistories(const QString &chain)
{
    return QStringLiteral("ostrevan/%1/store/+/history").arg(chain);
}

QStringList shopSubscriptions(const QString &chain, const QString &store)
{
    // The "+" wildcard takes any one level, so a plan topic with an unknown mode also arrives;
    // parse() then leaves it as Other.
    return {base(chain, store) + QStringLiteral("/plan/+"), announce(chain, store),
            base(chain, QString()) + QStringLiteral("/plan/+"), announce(chain, QString())};
}

Topic parse(const QString &chain, const QString &topic)
{
    Topic result;
    const QStringList levels = topic.split(u'/');
    // Four levels is the shortest topic that can match: "ostrevan", the chain, "all" and one more.
    if (levels.size() < 4 || levels[0] != QLatin1String("ostrevan") || levels[1] != chain)
        return result;
    QStringList rest;
    if (levels[2] == QLatin1String("all")) {
        result.forAll = true;
        rest = levels.mid(3);
    } else if (levels[2] == QLatin1String("store") && levels.size() >= 5 && !levels[3].isEmpty()) {
        result.store = levels[3];
        rest = levels.mid(4);
    } else {
        return result;
    }
    if (rest.size() == 2 && rest[0] == QLatin1String("plan")) {
        result.mode = modeFromName(rest[1]);
        if (result.mode)
            result.kind = Topic::Kind::Plan;
    } else if (rest.size() == 1 && rest[0] == QLatin1String("announce")) {
        result.kind = Topic::Kind::Announce;
    } else if (rest.size() == 1 && rest[0] == QLatin1String("status") && !result.forAll) {
        result.kind = Topic::Kind::Status;
    } else if (rest.size() == 1 && rest[0] == QLatin1String("history") && !result.forAll) {
        result.kind = Topic::Kind::History;
    }
    return result;
}

} // namespace ChainTopics
