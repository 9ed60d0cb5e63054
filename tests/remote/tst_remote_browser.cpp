// A phone drives the real main window: Debian's chromium, headless at phone
// size, pairs with the code the PC shows, plays a typed announcement (heard
// on the null sink of scripts/with-sound.sh, kept in the PC's history under
// the phone's name) and stops the price list, seeing the change live; the
// page says 已断开 while the server is away and comes back by itself, and a
// phone unpaired on the PC is sent back to pairing.
#include "../integration/AppDriver.h"
#include "../music/SoundMeter.h"

#include "app/Ostrevan.h"
#include "common/WavHeader.h"
#include "core/AppSettings.h"
#include "history/PlayHistory.h"
#include "modes/price/PriceFile.h"
#include "modes/price/PriceMode.h"
#include "modes/price/PriceSentence.h"
#include "remote/RemoteConfig.h"
#include "remote/RemotePairing.h"
#include "remote/RemotePhones.h"
#include "remote/RemoteService.h"
#include "speech/SpeechCache.h"
#include "station/Station.h"
#include "support/TestLocations.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtTest>

#include <memory>

using namespace AppDriver;

class RemoteBrowserTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(ostrevan); }
    void init() { AppSettings::instance().resetToDefaults(); }
    void cleanup() { takeNotices(); }

    void offUntilSwitchedOn();
    void phonePairsAnnouncesAndStopsThePriceList();
};

void RemoteBrowserTest::offUntilSwitchedOn()
{
    TestLocations where;
    Ostrevan w;
    auto *service = w.station()->findChild<RemoteService *>();
    QVERIFY(service);
    QVERIFY(!service->running());
    QVERIFY(service->urls().isEmpty());
    QVERIFY(!QFile::exists(RemoteConfig::filePath()));
}

void RemoteBrowserTest::phonePairsAnnouncesAndStopsThePriceList()
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")) ||
        QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("chromedriver")).isEmpty())
        QSKIP("needs Debian's chromium and chromium-driver");
    SoundMeter meter;
    if (SoundMeter::sinkName().isEmpty())
        QSKIP("needs the test sound server: run under scripts/with-sound.sh");
    QVERIFY(meter.start());
    TestLocations where;

    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    RemoteConfig config;
    config.enabled = true;
    config.port = port;
    config.addresses = QStringList{QStringLiteral("127.0.0.1")};
    QVERIFY(config.write());

    // The price rows are silent recordings in the cache, 1.5 s each, so what
    // is heard is the announcement alone.
    const QList<PriceRecord> rows = {
        PriceRecord::goods(QStringLiteral("西瓜"), "1.98", QStringLiteral("一斤")),
        PriceRecord::goods(QStringLiteral("哈密瓜"), "2.48", QStringLiteral("一斤"))};
    QDir().mkpath(where.cacheDir());
    for (const PriceRecord &r : rows) {
        writeFile(SpeechCache::filePath(PriceSentence::goods(r.name, r.price, r.unit)),
                  WavHeader::make(48000) + QByteArray(48000, '\0'));
    }
    writeFile(where.dataDir() + "/price.xml", PriceFile::serialize(rows, true));

    auto window = std::make_unique<Ostrevan>();
    Ostrevan &w = *window;
    auto *service = w.station()->findChild<RemoteService *>();
    QVERIFY(service);
    QVERIFY2(service->running(), qPrintable(service->notice()));
    const QString url = service->urls().first();
    QCOMPARE(url, QStringLiteral("http://127.0.0.1:%1/").arg(port));
    click(priceTab(w), "pushButton_play");
    QCOMPARE(priceTab(w)->playState(), PlayState::Playing);

    const QString text = QStringLiteral("请三号收银台的顾客到服务台");
    const QString screenshot = QStringLiteral(OSTREVAN_SCREENSHOT_DIR) + QStringLiteral("/remote-phone.png");
    QProcess phone;
    phone.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's python3, which has Debian's selenium.
    phone.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(PHONE_BROWSER_SCRIPT), url, service->pairing()->code(), text, screenshot});
    QVERIFY(phone.waitForStarted());
    // Loudest 200 ms slice from the press of 播放 until the phone is done.
    double heard = 0;
    QByteArray said;
    bool announced = false;
    QElapsedTimer limit;
    limit.start();
    // What the phone asks of the PC, once each.
    bool stopped = false, restarted = false, revoked = false;
    while (phone.state() != QProcess::NotRunning && limit.elapsed() < 120000) {
        const double level = meter.level(200);
        said += phone.readAllStandardOutput();
        if (announced)
            heard = std::max(heard, level);
        announced = announced || said.contains("ANNOUNCED");
        if (!stopped && said.contains("STOP_SERVER")) {
            stopped = true;
            RemoteConfig off = service->config();
            off.enabled = false;
            QCOMPARE(service->apply(off), QString());
            QVERIFY(!service->running());
        }
        if (!restarted && said.contains("SAW_DISCONNECT")) {
            restarted = true;
            QCOMPARE(service->apply(config), QString());
            QVERIFY(service->running());
        }
        if (!revoked && said.contains("REVOKE_ME")) {
            revoked = true;
            QCOMPARE(service->phones()->phones().size(), 1);
            QVERIFY(service->phones()->revoke(service->phones()->phones().first().id));
        }
    }
    said += phone.readAllStandardOutput();
    qInfo("phone:\n%s", said.constData());
    QCOMPARE(phone.exitStatus(), QProcess::NormalExit);
    QCOMPARE(phone.exitCode(), 0);
    qInfo("announcement heard at %.4f", heard);
    QVERIFY2(heard > 0.03, qPrintable(QString::number(heard)));
    QVERIFY(priceTab(w)->playState() != PlayState::Playing);

    // The PC's history has it, with the phone that asked.
    QStringList rowsSeen;
    const bool kept = waitFor([&] {
        rowsSeen.clear();
        for (const PlayRecord &r :
             PlayHistory::readDay(PlayHistory::folderIn(where.dataDir()), QDate::currentDate())) {
            rowsSeen << r.tab + u'|' + r.text + u'|' + PlayRecord::resultName(r.result) + u'|' + r.reason;
            if (r.tab == QStringLiteral("插播") && r.text == text && r.result == PlayRecord::Result::Done &&
                r.reason == QStringLiteral("手机“收银台手机”"))
                return true;
        }
        return false;
    });
    QVERIFY2(kept, qPrintable(rowsSeen.join(u'\n')));
}

QTEST_MAIN(RemoteBrowserTest)
#include "tst_remote_browser.moc"
