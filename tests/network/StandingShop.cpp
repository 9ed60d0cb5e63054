#include "StandingShop.h"

#include "TestBroker.h"

#include "app/ShopLink.h"
#include "common/AppPaths.h"
#include "log/Log.h"
#include "network/ChainSync.h"
#include "network/NetworkConfig.h"
#include "speech/Speake.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace StandingShop {

int runIfAsked(int argc, char **argv)
{
    if (argc < 6 || std::strcmp(argv[1], kOption) != 0)
        return -1;
    QCoreApplication app(argc, argv);
    AppPaths::setDataDir(QString::fromLocal8Bit(argv[5]));
    SetLogFilePath(QString::fromLocal8Bit(argv[5]) + "/shop.log");
    const NetworkConfig config =
        NetworkConfig::make(QString::fromLocal8Bit(argv[2]), TestBroker::kShopUser, TestBroker::kShopPassword,
                            QString(), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    Speake speake; // never started: announcements wait in its queue
    ShopLink::Hooks hooks;
    hooks.state = [] {
        ChainShop::State state;
        state.playing = {Mode::Price, Mode::Timer};
        state.timetableOn = true;
        return state;
    };
    ShopLink link(&speake, hooks);
    ChainSync sync(config, &link, QString::fromLocal8Bit(argv[5]) + "/applied.ini");
    QObject::connect(&sync, &ChainSync::onlineChanged, [](bool online) {
        std::printf("%s\n", online ? "online" : "offline");
        std::fflush(stdout);
    });
    QObject::connect(&sync, &ChainSync::announcementReceived, [](const QString &text, int repeat) {
        std::printf("announce %d %s\n", repeat, text.toUtf8().constData());
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0)
            app.quit();
    });
    sync.start();
    return app.exec();
}

} // namespace StandingShop
