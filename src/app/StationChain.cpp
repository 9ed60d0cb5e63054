#include "app/StationChain.h"

#include "app/PushedList.h"
#include "app/ShopLink.h"
#include "common/SystemCodec.h"
#include "log/Log.h"
#include "network/ChainSync.h"
#include "network/NetworkConfig.h"
#include "station/Station.h"

namespace StationChain {

QString start(Station &station)
{
    const NetworkConfig config = NetworkConfig::read(NetworkConfig::shopFilePath(), true);
    if (config.state() == NetworkConfig::State::Off)
        return {};
    if (config.state() == NetworkConfig::State::Invalid) {
        WLOG(LogError, "%s cannot be used, the shop stays off the chain: %s",
             sys(NetworkConfig::shopFilePath()).constData(), sys(config.error()).constData());
        return config.error();
    }
    ShopLink::Hooks hooks;
    // A pushed list is applied as a plan is.
    hooks.reload = [&station](Mode mode, const QString &path) { station.applyPlan(mode, path); };
    hooks.state = [&station] {
        ChainShop::State state;
        for (Mode mode : Modes::kAll) {
            if (station.state(mode) == PlayState::Playing)
                state.playing << mode;
        }
        state.timetableOn = station.state(Mode::Timer) == PlayState::Playing;
        return state;
    };
    hooks.announce = [&station](const QString &text, int repeat) {
        station.announce(text, repeat, QStringLiteral("the head office"));
    };
    auto link = std::make_unique<ShopLink>(station.speech(), std::move(hooks));
    auto *sync = new ChainSync(config, link.get(), PushedList::stateFilePath());
    station.adoptChainLink(std::move(link), sync,
                           [sync](const PlayRecord &record) { sync->itemFinished(record); });
    sync->start();
    return {};
}

} // namespace StationChain
