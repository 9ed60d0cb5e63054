// The real main window as a shop of a chain, heard on the null sink of
// scripts/with-sound.sh: with ostrevan-hq the head office replaces its price
// list, and an announcement is heard between two price rows.
#include "../integration/AppDriver.h"
#include "../music/SoundMeter.h"
#include "TestBroker.h"

#include "app/Ostrevan.h"
#include "common/WavHeader.h"
#include "core/AppSettings.h"
#include "history/PlayHistory.h"
#include "modes/price/PriceFile.h"
#include "modes/price/PriceMode.h"
#include "modes/price/PriceSentence.h"
#include "network/ChainMessages.h"
#include "network/ChainTopics.h"
#include "network/MqttClient.h"
#include "speech/SpeechCache.h"
#include "support/TestLocations.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <memory>

using namespace AppDriver;

namespace {
constexpr double kSilence = 0.003;
const QString kChain = QStringLiteral("华东");
const QString kStore = QStringLiteral("上海07");

// Runs ostrevan-hq with the head office's account; its exit code.
int headOffice(const TestLocations &where, const QString &url, const QStringList &arguments)
{
    const QString ini = where.workDir() + "/office.ini";
    writeFile(ini, QStringLiteral("[mqtt]\nUrl=%1\nUsername=%2\nPassword=%3\nChain=%4\n")
                       .arg(url, TestBroker::kOfficeUser, TestBroker::kOfficePassword, kChain)
                       .toUtf8());
    QProcess tool;
    tool.start(QStringLiteral(OSTREVAN_HQ_PATH), QStringList{"--config", ini} + arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit)
        return -1;
    return tool.exitCode();
}

// The loudest 200 ms slice while `ms` pass.
double loudestWithin(SoundMeter &meter, int ms)
{
    double loudest = 0;
    for (int waited = 0; waited < ms; waited += 200)
        loudest = std::max(loudest, meter.level(200));
    return loudest;
}
} // namespace

class AppChainTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(ostrevan);
        QVERIFY2(m_broker.start(), qPrintable(m_broker.error()));
    }
    void init() { AppSettings::instance().resetToDefaults(); }
    void cleanup() { takeNotices(); }

    void headOfficeListAndAnnouncement();
    void withoutNetworkIniNothingConnects();
    void invalidNetworkIniIsShown();

private:
    TestBroker m_broker;
};

void AppChainTest::headOfficeListAndAnnouncement()
{
    SoundMeter meter;
    if (SoundMeter::sinkName().isEmpty())
        QSKIP("needs the test sound server: run under scripts/with-sound.sh");
    QVERIFY(meter.start());
    TestLocations where;
    writeFile(where.programDir() + "/network.ini",
              QStringLiteral("[mqtt]\nUrl=%1\nUsername=%2\nPassword=%3\nChain=%4\nStore=%5\n")
                  .arg(m_broker.url(), TestBroker::kShopUser, TestBroker::kShopPassword, kChain, kStore)
                  .toUtf8());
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

    QByteArray status;
    MqttClient office(NetworkConfig::make(m_broker.url(), TestBroker::kOfficeUser,
                                          TestBroker::kOfficePassword, QString(), kChain, QString(), false),
                      QStringLiteral("office"));
    office.setSubscriptions({ChainTopics::status(kChain, kStore)});
    // Messages still queued when the test ends go with the client.
    connect(&office, &MqttClient::messageReceived, &office,
            [&](const QString &, const QByteArray &payload) { status = payload; });
    office.start();
    QVERIFY(office.waitUntilReady(20000));

    auto window = std::make_unique<Ostrevan>();
    Ostrevan &w = *window;
    QVERIFY(waitFor([&] {
        const auto s = ChainMessages::readStatus(status);
        return s && s->online;
    }));

    // The head office's weekend prices replace the shop's list and its file.
    const QByteArray weekend = PriceFile::serialize(rows, true);
    writeFile(where.workDir() + "/weekend.xml", weekend);
    QCOMPARE(headOffice(where, m_broker.url(), {"push", "price", where.workDir() + "/weekend.xml"}), 0);
    QVERIFY(waitFor([&] {
        return priceNames(w) == QStringList{QStringLiteral("西瓜"), QStringLiteral("哈密瓜")};
    }));
    QVERIFY(waitFor([&] { return readFile(where.dataDir() + "/price.xml") == weekend; }, 5000));

    // The price list plays; an announcement comes during its first row.
    click(priceTab(w), "pushButton_play");
    QTest::qWait(300);
    const QString text = QStringLiteral("会员日提醒，今天会员购物享受九折优惠");
    QCOMPARE(headOffice(where, m_broker.url(), {"announce", text}), 0);
    // Heard once it is synthesised, however long that takes on a busy machine.
    const double heard = meter.loudestUntil(0.03, 30000);

    // Between the two rows, as the play history keeps it; then the list goes on.
    QStringList played;
    QVERIFY(waitFor(
        [&] {
            played.clear();
            for (const PlayRecord &r :
                 PlayHistory::readDay(PlayHistory::folderIn(where.dataDir()), QDate::currentDate()))
                played << r.tab + ":" + r.text;
            return played.size() >= 3;
        },
        20000));
    const auto sentence = [](const PriceRecord &r) { return PriceSentence::goods(r.name, r.price, r.unit); };
    QCOMPARE(played.mid(0, 3),
             (QStringList{QStringLiteral("报价:") + sentence(rows[0]), QStringLiteral("插播:") + text,
                          QStringLiteral("报价:") + sentence(rows[1])}));
    QCOMPARE(priceTab(w)->playState(), PlayState::Playing);
    // Heard once: the rows that follow are the silent ones.
    const double later = loudestWithin(meter, 1000);
    qInfo("announcement heard at %.4f, the list after it %.4f", heard, later);
    QVERIFY2(heard > 0.03, qPrintable(QString::number(heard)));
    QVERIFY2(later < kSilence, qPrintable(QString::number(later)));

    // The head office sees it playing; closed, it says goodbye.
    QProcess tool;
    const QString ini = where.workDir() + "/office.ini";
    tool.start(QStringLiteral(OSTREVAN_HQ_PATH), {"--config", ini, "status"});
    QVERIFY(tool.waitForFinished(30000));
    const QString table = QString::fromUtf8(tool.readAllStandardOutput());
    QVERIFY2(QRegularExpression(QStringLiteral("\\n上海07 +yes +price +off ")).match(table).hasMatch(),
             qPrintable(table));
    window.reset();
    QVERIFY(waitFor([&] {
        const auto s = ChainMessages::readStatus(status);
        return s && !s->online && s->time.isValid();
    }));
}

void AppChainTest::withoutNetworkIniNothingConnects()
{
    TestLocations where;
    {
        Ostrevan w;
        QTest::qWait(300);
    }
    const QByteArray log = readFile(where.logFile());
    QVERIFY(!log.isEmpty());
    QVERIFY(!log.contains("connecting to"));
    QVERIFY(!QDir(where.dataDir() + "/Chain").exists());
}

// A mistake in network.ini keeps the shop off the chain; the operator is
// told in the window, once, not only in the log.
void AppChainTest::invalidNetworkIniIsShown()
{
    TestLocations where;
    writeFile(where.programDir() + "/network.ini", "[mqtt]\nUrl=ftp://192.168.1.10\nChain=c\nStore=s\n");
    {
        // The link starts while the window is made: the notice is up at once.
        Ostrevan w;
        const QStringList notices = takeNotices();
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().startsWith(QStringLiteral("错误提示|设置文件network.ini有误")),
                 qPrintable(notices.first()));
    }
    QVERIFY(readFile(where.logFile()).contains("cannot be used, the shop stays off the chain"));
    {
        Ostrevan again;
        QVERIFY(takeNotices().isEmpty());
    }
}

QTEST_MAIN(AppChainTest)
#include "tst_app_chain.moc"
