// The phone remote on loopback, on the real main window's station (offscreen):
//   - page ready: from the page's first byte to the moment it can be used, in
//     Debian's chromium at phone size, for a phone not yet paired (the pairing
//     form) and a paired one (its first live state); target <= 300 ms;
//   - 插播 to first sound: from the API request to the first sound on the
//     null sink, for a text in the speech cache (target <= 300 ms) and a new
//     one (target <= 1.5 s); the figure includes the sink monitor's own delay
//     (its recorder asks for 20 ms);
//   - 20 phones with live updates while the price list loops: the program's
//     extra CPU (share of one core) and resident memory; targets <= 2 % and
//     <= 20 MB.
// Run under scripts/with-sound.sh.  bench_remote [seconds per CPU window (20)]
#include "SoundMeter.h"

#include "app/Ostrevan.h"
#include "common/AppPaths.h"
#include "common/WavHeader.h"
#include "core/AppSettings.h"
#include "history/PlayHistory.h"
#include "modes/price/PriceFile.h"
#include "modes/price/PriceMode.h"
#include "modes/price/PriceSentence.h"
#include "remote/RemoteConfig.h"
#include "remote/RemotePairing.h"
#include "remote/RemotePhones.h"
#include "remote/RemoteServer.h"
#include "remote/RemoteService.h"
#include "speech/SpeechCache.h"
#include "station/Station.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double kSoundLevel = 0.01;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The child process: `count` phones holding live connections for `seconds`.
int runPhones(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = QString::fromLatin1(argv[2]).toInt();
    const QUrl url(QString::fromLatin1(argv[3]));
    const QByteArray cookie = argv[4];
    const int seconds = QString::fromLatin1(argv[5]).toInt();
    const QString origin = QStringLiteral("http://%1:%2").arg(url.host()).arg(url.port());
    std::vector<std::unique_ptr<QWebSocket>> phones;
    qint64 messages = 0;
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QWebSocket>(origin);
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [&] { ++messages; });
        QNetworkRequest request(QUrl(QStringLiteral("ws://%1:%2/api/live").arg(url.host()).arg(url.port())));
        request.setRawHeader("Cookie", cookie);
        socket->open(request);
        phones.push_back(std::move(socket));
    }
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("%lld\n", static_cast<long long>(messages));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 6 && QByteArray(argv[1]) == "--phones")
        return runPhones(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(ostrevan);
    const int window = argc > 1 ? std::max(5, QString::fromLatin1(argv[1]).toInt()) : 20;

    SoundMeter meter;
    if (SoundMeter::sinkName().isEmpty() || !meter.start()) {
        std::fprintf(stderr, "needs the test sound server: run under scripts/with-sound.sh\n");
        return 1;
    }

    QTemporaryDir root;
    for (const char *dir : {"program", "data", "cache"})
        QDir(root.path()).mkpath(QString::fromLatin1(dir));
    AppPaths::setProgramDir(root.filePath(QStringLiteral("program")));
    AppPaths::setDataDir(root.filePath(QStringLiteral("data")));
    AppPaths::setCacheDir(root.filePath(QStringLiteral("cache")));

    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
    }
    RemoteConfig config;
    config.enabled = true;
    config.port = port;
    config.addresses = QStringList{QStringLiteral("127.0.0.1")};
    config.write();

    // The price list loops over silent recordings: it keeps the state moving
    // (a history row every 1.5 s) without being heard.
    const QList<PriceRecord> rows = {
        PriceRecord::goods(QStringLiteral("西瓜"), "1.98", QStringLiteral("一斤")),
        PriceRecord::goods(QStringLiteral("哈密瓜"), "2.48", QStringLiteral("一斤"))};
    for (const PriceRecord &r : rows) {
        writeFile(SpeechCache::filePath(PriceSentence::goods(r.name, r.price, r.unit)),
                  WavHeader::make(48000) + QByteArray(48000, '\0'));
    }
    writeFile(AppPaths::dataDir() + QStringLiteral("/price.xml"), PriceFile::serialize(rows, true));

    auto w = std::make_unique<Ostrevan>();
    // The remote belongs to the station the window shows.
    auto *service = w->station()->findChild<RemoteService *>();
    auto *server = w->station()->findChild<RemoteServer *>();
    if (!service || !server || !service->running()) {
        std::fprintf(stderr, "the phone remote did not start: %s\n",
                     qPrintable(service ? service->notice() : QString()));
        return 1;
    }
    const QString url = service->urls().first();
    std::printf("phone remote at %s\n", qPrintable(url));

    // Page ready, in chromium.
    {
        QProcess browser;
        browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        browser.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(PAGE_READY_SCRIPT), url,
                                                           service->pairing()->code(), QStringLiteral("7")});
        waitFor([&] { return browser.state() == QProcess::NotRunning; }, 180000);
        std::vector<double> unpaired, paired;
        for (const QByteArray &line : browser.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                (parts[0] == "paired" ? paired : unpaired).push_back(parts[1].toDouble());
        }
        // The first load starts the browser's own caches; the rest are what a phone sees.
        if (unpaired.size() > 1)
            unpaired.erase(unpaired.begin());
        if (paired.size() > 1)
            paired.erase(paired.begin());
        std::printf(
            "page ready, first byte to usable (chromium, loopback): unpaired median %.0f ms (max %.0f), "
            "paired median %.0f ms (max %.0f)   target <= 300 ms\n",
            median(unpaired), unpaired.empty() ? -1 : *std::max_element(unpaired.begin(), unpaired.end()),
            median(paired), paired.empty() ? -1 : *std::max_element(paired.begin(), paired.end()));
    }

    // 插播 to first sound.
    RemotePhones::Phone phone;
    const QByteArray token = service->phones()->add(QStringLiteral("bench"), &phone);
    const QByteArray cookie = QByteArray(RemoteApi::kCookie) + '=' + token;
    QNetworkAccessManager net;
    const auto post = [&](const QString &path, const QJsonObject &body) {
        QNetworkRequest request(QUrl(url + path.mid(1)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Origin", url.chopped(1).toLatin1());
        request.setRawHeader("Cookie", cookie);
        request.setRawHeader("X-CSRF-Token", phone.csrf);
        QNetworkReply *reply = net.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        return reply;
    };
    const QString historyFolder = PlayHistory::folderIn(AppPaths::dataDir());
    const auto historyRows = [&] { return PlayHistory::readDay(historyFolder, QDate::currentDate()).size(); };
    const auto firstSound = [&](const QString &text) {
        const qsizetype before = historyRows();
        QElapsedTimer timer;
        timer.start();
        QNetworkReply *reply = post(QStringLiteral("/api/announce"), {{QStringLiteral("text"), text}});
        double ms = -1;
        while (timer.elapsed() < 10000) {
            if (meter.level(10) > kSoundLevel) {
                ms = double(timer.nsecsElapsed()) / 1e6;
                break;
            }
        }
        waitFor([&] { return historyRows() > before; }, 30000);
        waitFor([&] { return meter.level(100) < kSoundLevel; }, 5000);
        reply->deleteLater();
        return ms;
    };
    std::vector<double> fresh, cached;
    for (int i = 0; i < 5; ++i)
        fresh.push_back(firstSound(QStringLiteral("第%1位顾客请到服务台领取您的物品").arg(i + 1)));
    for (int i = 0; i < 5; ++i)
        cached.push_back(firstSound(QStringLiteral("第1位顾客请到服务台领取您的物品")));
    std::printf("插播 to first sound on the sink: cached text median %.0f ms (max %.0f)   target <= 300 ms\n",
                median(cached), *std::max_element(cached.begin(), cached.end()));
    std::printf("插播 to first sound on the sink: new text median %.0f ms (max %.0f)   target <= 1500 ms\n",
                median(fresh), *std::max_element(fresh.begin(), fresh.end()));

    // 20 phones.
    auto *price = w->findChild<PriceMode *>();
    price->Play();
    QTest::qWait(3000);
    double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(window * 1000);
    const double idleShare = (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9) * 100.0;
    const double rss0 = rssMb();

    QProcess phones;
    phones.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    phones.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--phones"), QStringLiteral("20"), url, QString::fromLatin1(cookie),
                  QString::number(window + 10)});
    const bool allIn = waitFor([&] { return server->liveConnections() == 20; }, 10000);
    QTest::qWait(3000);
    cpu0 = cpuSeconds();
    wall.restart();
    QTest::qWait(window * 1000);
    const double phonesShare = (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9) * 100.0;
    const double rss1 = rssMb();
    waitFor([&] { return phones.state() == QProcess::NotRunning; }, 30000);
    const QByteArray messages = phones.readAllStandardOutput().trimmed();
    price->Pause();

    std::printf("20 phones live (%s): %s messages received in all\n",
                allIn ? "all connected" : "NOT all connected", messages.constData());
    std::printf(
        "program CPU, price list looping: %.2f %% of one core alone, %.2f %% with 20 phones: extra %.2f %%"
        "   target <= 2 %%\n",
        idleShare, phonesShare, phonesShare - idleShare);
    std::printf("resident memory: %.1f MB before, %.1f MB with 20 phones: extra %.1f MB   target <= 20 MB\n",
                rss0, rss1, rss1 - rss0);
    w.reset();
    return 0;
}
