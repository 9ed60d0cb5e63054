// Many shops on one broker: how long a list pushed to all shops takes until
// every shop has applied it, how long an announcement takes to reach every
// shop, and how long after a broker restart every shop is back online.
//
// usage: bench_chain [SHOPS]   (200 by default)
#include "TestBroker.h"

#include "app/PushedList.h"
#include "common/AppPaths.h"
#include "log/Log.h"
#include "modes/price/PriceFile.h"
#include "network/ChainMessages.h"
#include "network/ChainShop.h"
#include "network/ChainSync.h"
#include "network/ChainTopics.h"
#include "network/MqttClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString kChain = QStringLiteral("bench");
QElapsedTimer g_clock;

// A shop without widgets: the list is checked as the program checks it, and
// the moment it is applied or an announcement arrives is noted.
class SimulatedShop : public ChainShop
{
public:
    QString applyList(Mode mode, const QByteArray &list) override
    {
        const QString why = PushedList::check(mode, list);
        if (why.isEmpty())
            appliedAt = g_clock.elapsed();
        return why;
    }
    void announce(const QString &, int) override { announcedAt = g_clock.elapsed(); }
    State state() const override { return {}; }

    qint64 appliedAt = -1;
    qint64 announcedAt = -1;
};

struct Shop
{
    SimulatedShop shop;
    std::unique_ptr<ChainSync> sync;
};

// Runs the event loop until `done` holds for every shop; returns the time
// taken (ms), or -1 after `limitMs`.
template <typename Done> qint64 waitForAll(std::vector<Shop> &shops, Done done, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (std::all_of(shops.begin(), shops.end(), done))
            return waited.elapsed();
    }
    return -1;
}

void printFigure(const char *what, qint64 ms, const char *target)
{
    if (ms < 0)
        std::printf("%-48s not reached   (target %s)\n", what, target);
    else
        std::printf("%-48s %6lld ms   (target %s)\n", what, (long long)ms, target);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    QTemporaryDir data;
    AppPaths::setDataDir(data.path());
    SetLogFilePath(data.filePath("bench.log"));

    TestBroker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "bench_chain: %s\n", qPrintable(broker.error()));
        return 1;
    }
    g_clock.start();
    std::vector<Shop> shops(static_cast<size_t>(count));
    QElapsedTimer connecting;
    connecting.start();
    for (int i = 0; i < count; ++i) {
        const NetworkConfig config =
            NetworkConfig::make(broker.url(), TestBroker::kShopUser, TestBroker::kShopPassword, QString(),
                                kChain, QStringLiteral("shop%1").arg(i, 3, 10, QLatin1Char('0')));
        shops[size_t(i)].sync = std::make_unique<ChainSync>(config, &shops[size_t(i)].shop, QString());
        shops[size_t(i)].sync->start();
    }
    const auto online = [](const Shop &s) { return s.sync->isOnline(); };
    const qint64 connected = waitForAll(shops, online, 60000) < 0 ? -1 : connecting.elapsed();
    std::printf("%d simulated shops on mosquitto at %s\n", count, qPrintable(broker.url()));
    printFigure("all connected, from the first start", connected, "-");
    // Each shop's subscription is acknowledged soon after it connects.
    waitForAll(
        shops, [](const Shop &) { return false; }, 500);

    MqttClient office(NetworkConfig::make(broker.url(), TestBroker::kOfficeUser, TestBroker::kOfficePassword,
                                          QString(), kChain, QString(), false),
                      QStringLiteral("bench-office"));
    office.start();
    if (!office.waitUntilReady(20000)) {
        std::fprintf(stderr, "bench_chain: the office cannot connect: %s\n", qPrintable(office.lastError()));
        return 1;
    }

    // A price list of 100 rows for all shops.
    QList<PriceRecord> rows;
    for (int i = 0; i < 100; ++i)
        rows << PriceRecord::goods(QStringLiteral("商品%1").arg(i), QStringLiteral("%1.98").arg(i),
                                   QStringLiteral("一斤"));
    const QByteArray list = PriceFile::serialize(rows, true);
    const qint64 pushedAt = g_clock.elapsed();
    office.publish(ChainTopics::plan(kChain, {}, Mode::Price), list, true);
    const qint64 applied = waitForAll(
        shops, [](const Shop &s) { return s.shop.appliedAt >= 0; }, 30000);
    qint64 slowestApply = 0;
    for (const Shop &s : shops)
        slowestApply = std::max(slowestApply, s.shop.appliedAt - pushedAt);
    printFigure(qPrintable(QStringLiteral("price list (%1 bytes) applied by all").arg(list.size())),
                applied < 0 ? -1 : slowestApply, "2000 ms");

    const qint64 announcedAt = g_clock.elapsed();
    office.publish(ChainTopics::announce(kChain, {}),
                   ChainMessages::announcement({QStringLiteral("会员日提醒"), 1}), false);
    const qint64 reached = waitForAll(
        shops, [](const Shop &s) { return s.shop.announcedAt >= 0; }, 30000);
    qint64 slowestAnnounce = 0;
    for (const Shop &s : shops)
        slowestAnnounce = std::max(slowestAnnounce, s.shop.announcedAt - announcedAt);
    printFigure("announcement reached all", reached < 0 ? -1 : slowestAnnounce, "1000 ms");
    office.stop();

    // The broker restarts (its retained messages are gone with it): at once,
    // and after an outage of some seconds, when the shops' waits have grown.
    for (const int outageMs : {0, 5000}) {
        QElapsedTimer restart;
        restart.start();
        broker.stop();
        waitForAll(
            shops, [](const Shop &s) { return !s.sync->isOnline(); }, 60000);
        waitForAll(
            shops, [](const Shop &) { return false; }, outageMs);
        if (!broker.start()) {
            std::fprintf(stderr, "bench_chain: the broker does not start again: %s\n",
                         qPrintable(broker.error()));
            return 1;
        }
        const qint64 downFor = restart.elapsed();
        const qint64 back = waitForAll(shops, online, 60000);
        std::printf("broker restart, down for %lld ms:\n", (long long)downFor);
        printFigure("  all back online, from the broker listening", back, "10000 ms");
    }

    for (Shop &s : shops)
        s.sync.reset();
    broker.stop();
    return 0;
}
