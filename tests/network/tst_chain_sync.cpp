// The shop's side of the chain against a real mosquitto: lists pushed to all
// shops or to one, refused lists, announcements put in between two items of
// the speech worker, the status with its last will, the history topic, and
// the way back after the broker restarts.
#include "StandingShop.h"
#include "TestBroker.h"

#include "app/PushedList.h"
#include "app/ShopLink.h"
#include "common/Version.h"
#include "common/WavHeader.h"
#include "core/AppSettings.h"
#include "history/PlayHistory.h"
#include "modes/price/PriceFile.h"
#include "modes/text/TextListFile.h"
#include "network/ChainMessages.h"
#include "network/ChainSync.h"
#include "network/ChainTopics.h"
#include "network/MqttClient.h"
#include "speech/Speake.h"
#include "speech/SpeechEngine.h"
#include "support/FakeClock.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

constexpr int kWait = 20000;

NetworkConfig shopConfig(const TestBroker &broker, const QString &chain, const QString &store)
{
    return NetworkConfig::make(broker.url(), TestBroker::kShopUser, TestBroker::kShopPassword, QString(),
                               chain, store);
}

QByteArray priceList(const QString &goods, const QString &price)
{
    return PriceFile::serialize({PriceRecord::goods(goods, price, QStringLiteral("一斤"))}, true);
}

// The head office: publishes, and keeps the last message of every topic it
// subscribed to.
class Office : public QObject
{
public:
    Office(const TestBroker &broker, const QStringList &filters = {})
        : client(NetworkConfig::make(broker.url(), TestBroker::kOfficeUser, TestBroker::kOfficePassword,
                                     QString(), QStringLiteral("c"), QString(), false),
                 QStringLiteral("office-%1").arg(quintptr(this)))
    {
        client.setSubscriptions(filters);
        connect(&client, &MqttClient::messageReceived, this,
                [this](const QString &topic, const QByteArray &payload) {
                    last[topic] = payload;
                    all.append({topic, payload});
                });
        client.start();
    }
    bool ready() { return client.waitUntilReady(kWait); }
    bool push(const QString &topic, const QByteArray &payload, bool retain = true)
    {
        return client.publishAndWait(topic, payload, retain, kWait);
    }
    // Waits for a status of `store` that satisfies `test`.
    bool statusOf(const QString &chain, const QString &store,
                  const std::function<bool(const ChainMessages::Status &)> &test)
    {
        const QString topic = ChainTopics::status(chain, store);
        return QTest::qWaitFor(
            [&] {
                const auto s = ChainMessages::readStatus(last.value(topic));
                return s && test(*s);
            },
            kWait);
    }

    MqttClient client;
    QHash<QString, QByteArray> last;
    QList<QPair<QString, QByteArray>> all;
};

// A shop: the chain link with the program's own ShopLink, whose reload hook
// notes each list as the mode would load it.
struct Shop
{
    Shop(const TestBroker &broker, const QString &chain, const QString &store, Speake *speake = nullptr,
         const QString &stateFile = QString())
        : ownSpeake(speake ? nullptr : new Speake), link(speake ? speake : ownSpeake.get(), hooks()),
          sync(shopConfig(broker, chain, store), &link, stateFile)
    {
        sync.start();
    }
    ShopLink::Hooks hooks()
    {
        ShopLink::Hooks h;
        h.reload = [this](Mode mode, const QString &path) {
            if (duringReload)
                duringReload();
            loaded.append({mode, readFile(path)});
        };
        h.state = [this] { return state; };
        h.lowerMusic = [this] { music.append(QStringLiteral("lower")); };
        h.restoreMusic = [this] { music.append(QStringLiteral("restore")); };
        return h;
    }
    bool online()
    {
        return QTest::qWaitFor([this] { return sync.isOnline(); }, kWait);
    }
    QByteArray current(Mode mode) const
    {
        for (qsizetype i = loaded.size() - 1; i >= 0; --i) {
            if (loaded[i].first == mode)
                return loaded[i].second;
        }
        return {};
    }

    std::unique_ptr<Speake> ownSpeake;
    // Runs as a list is being loaded, before it is.
    std::function<void()> duringReload;
    QList<QPair<Mode, QByteArray>> loaded;
    QStringList music;
    ChainShop::State state;
    ShopLink link;
    ChainSync sync;
};

// Synthesis and playback stand-in: every text is "synthesised" at once; the
// first playback is held until the test lets it go, so that an announcement
// can arrive while it plays.
class GateEngine : public SpeechEngine
{
public:
    int init() override { return 0; }
    int textToSpeech(const QByteArray &text, const QByteArray &, const QByteArray &path,
                     const StopRequest &) override
    {
        QMutexLocker lock(&m_lock);
        m_texts[path] = QString::fromUtf8(text);
        writeFile(QString::fromUtf8(path), WavHeader::make(3200) + QByteArray(3200, '\x11'));
        return 0;
    }
    bool playWav(const QByteArray &path, const StopRequest &) override
    {
        {
            QMutexLocker lock(&m_lock);
            m_played.append(m_texts.value(path));
        }
        while (held)
            QThread::msleep(1);
        return true;
    }
    QStringList played() const
    {
        QMutexLocker lock(&m_lock);
        return m_played;
    }
    std::atomic<bool> held{true};

private:
    mutable QMutex m_lock;
    QHash<QByteArray, QString> m_texts;
    QStringList m_played;
};

} // namespace

class ChainSyncTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_broker.start(), qPrintable(m_broker.error())); }
    void init()
    {
        m_locations = std::make_unique<TestLocations>();
        AppSettings::instance().resetToDefaults();
    }
    void cleanup() { m_locations.reset(); }

    void listsGoToAllShopsOrToOne();
    void ownListWinsFromTheFirstConnection();
    void unreadableListIsRefused();
    void listAppliedBeforeARestartIsNotAppliedAgain();
    void listThatEndedTheProgramIsNotLoadedAgain();
    void announcementIsSpokenBetweenTwoItems();
    void statusAndLastWill();
    void reconnectsAfterTheBrokerRestarts();

private:
    TestBroker m_broker;
    std::unique_ptr<TestLocations> m_locations;
};

void ChainSyncTest::listsGoToAllShopsOrToOne()
{
    const QString chain = QStringLiteral("lists");
    Office office(m_broker);
    QVERIFY(office.ready());
    Shop a(m_broker, chain, "A"), b(m_broker, chain, "B");
    QVERIFY(a.online() && b.online());

    // To all shops.
    const QByteArray weekday = priceList(QStringLiteral("西瓜"), "1.98");
    QVERIFY(office.push(ChainTopics::plan(chain, {}, Mode::Price), weekday));
    QVERIFY(QTest::qWaitFor(
        [&] { return a.current(Mode::Price) == weekday && b.current(Mode::Price) == weekday; }, kWait));
    // The kept copy is the pushed file, byte for byte.
    QCOMPARE(readFile(PushedList::filePath(Mode::Price)), weekday);

    // To shop A alone: B keeps its list.
    const QByteArray weekend = priceList(QStringLiteral("哈密瓜"), "2.48");
    QVERIFY(office.push(ChainTopics::plan(chain, "A", Mode::Price), weekend));
    QVERIFY(QTest::qWaitFor([&] { return a.current(Mode::Price) == weekend; }, kWait));

    // A new list for all shops reaches B; A keeps its own.
    const QByteArray holiday = priceList(QStringLiteral("苹果"), "3.5");
    QVERIFY(office.push(ChainTopics::plan(chain, {}, Mode::Price), holiday));
    QVERIFY(QTest::qWaitFor([&] { return b.current(Mode::Price) == holiday; }, kWait));
    // A text list for all shops goes to the text mode of both.
    const QByteArray texts = TextListFile::print(false, {QStringLiteral("欢迎光临")});
    QVERIFY(office.push(ChainTopics::plan(chain, {}, Mode::Text), texts));
    QVERIFY(QTest::qWaitFor([&] { return a.current(Mode::Text) == texts && b.current(Mode::Text) == texts; },
                            kWait));
    QCOMPARE(a.current(Mode::Price), weekend);
    QCOMPARE(b.loaded.size(), 3);

    // Taking A's own list back gives it the list for all shops.
    QVERIFY(office.push(ChainTopics::plan(chain, "A", Mode::Price), QByteArray()));
    QVERIFY(QTest::qWaitFor([&] { return a.current(Mode::Price) == holiday; }, kWait));
    QCOMPARE(a.loaded.size(), 4);

    // The shop's password never reaches the log.
    const QByteArray log = readFile(m_locations->logFile());
    QVERIFY(log.contains("connected to mqtt://127.0.0.1"));
    QVERIFY(!log.contains(TestBroker::kShopPassword));
}

void ChainSyncTest::ownListWinsFromTheFirstConnection()
{
    const QString chain = QStringLiteral("first");
    Office office(m_broker);
    QVERIFY(office.ready());
    const QByteArray forAll = priceList(QStringLiteral("西瓜"), "1.98");
    const QByteArray own = priceList(QStringLiteral("榴莲"), "29.9");
    QVERIFY(office.push(ChainTopics::plan(chain, {}, Mode::Price), forAll));
    QVERIFY(office.push(ChainTopics::plan(chain, "C", Mode::Price), own));

    Shop c(m_broker, chain, "C");
    QVERIFY(c.online());
    QVERIFY(QTest::qWaitFor([&] { return c.current(Mode::Price) == own; }, kWait));
    QTest::qWait(300);
    QCOMPARE(c.current(Mode::Price), own);
}

void ChainSyncTest::unreadableListIsRefused()
{
    const QString chain = QStringLiteral("refuse");
    Office office(m_broker, {ChainTopics::status(chain, "D")});
    QVERIFY(office.ready());
    Shop d(m_broker, chain, "D");
    QVERIFY(d.online());
    const QByteArray good = TextListFile::print(true, {QStringLiteral("欢迎光临")});
    QVERIFY(office.push(ChainTopics::plan(chain, "D", Mode::Text), good));
    QVERIFY(QTest::qWaitFor([&] { return d.current(Mode::Text) == good; }, kWait));

    // A price list sent to the text topic: well-formed, but no text list.
    QSignalSpy refused(&d.sync, &ChainSync::listRefused);
    QVERIFY(
        office.push(ChainTopics::plan(chain, "D", Mode::Text), priceList(QStringLiteral("西瓜"), "1.98")));
    QVERIFY(refused.wait(kWait));
    QVERIFY(office.statusOf(chain, "D", [](const ChainMessages::Status &s) {
        return s.online && s.lastError.startsWith(QStringLiteral("text list refused"));
    }));
    QCOMPARE(d.loaded.size(), 1);
    QCOMPARE(readFile(PushedList::filePath(Mode::Text)), good);
    QVERIFY(readFile(m_locations->logFile()).contains("the text list from the head office"));

    // The next good list is applied and clears the error.
    const QByteArray better = TextListFile::print(true, {QStringLiteral("本店今日特价")});
    QVERIFY(office.push(ChainTopics::plan(chain, "D", Mode::Text), better));
    QVERIFY(
        office.statusOf(chain, "D", [](const ChainMessages::Status &s) { return s.lastError.isEmpty(); }));
    QCOMPARE(d.current(Mode::Text), better);
}

void ChainSyncTest::listAppliedBeforeARestartIsNotAppliedAgain()
{
    const QString chain = QStringLiteral("restart");
    const QString state = m_locations->dataDir() + "/applied.ini";
    Office office(m_broker, {ChainTopics::status(chain, "E")});
    QVERIFY(office.ready());
    const QByteArray list = priceList(QStringLiteral("西瓜"), "1.98");
    QVERIFY(office.push(ChainTopics::plan(chain, {}, Mode::Price), list));
    {
        Shop e(m_broker, chain, "E", nullptr, state);
        QVERIFY(QTest::qWaitFor([&] { return e.current(Mode::Price) == list; }, kWait));
    }
    // Closing said goodbye: the status is offline, with the time it went.
    QVERIFY(office.statusOf(chain, "E", [](const ChainMessages::Status &s) {
        return !s.online && s.time.isValid() && s.version == QStringLiteral(OSTREVAN_VERSION);
    }));

    // The operator may have changed the list since; the same list handed
    // over again does not undo that. A new one is applied.
    Shop again(m_broker, chain, "E", nullptr, state);
    QVERIFY(again.online());
    QVERIFY(office.statusOf(chain, "E", [](const ChainMessages::Status &s) { return s.online; }));
    QTest::qWait(300);
    QVERIFY(again.loaded.isEmpty());
    const QByteArray next = priceList(QStringLiteral("苹果"), "3.5");
    QVERIFY(office.push(ChainTopics::plan(chain, {}, Mode::Price), next));
    QVERIFY(QTest::qWaitFor([&] { return again.current(Mode::Price) == next; }, kWait));
}

// A list whose loading killed or hung the program (until someone ended it)
// would do so again at every start, as the broker hands it over anew: it is
// marked before it is loaded, and a start that finds the mark refuses it.
void ChainSyncTest::listThatEndedTheProgramIsNotLoadedAgain()
{
    const QString chain = QStringLiteral("fatal");
    const QString state = m_locations->dataDir() + "/applied.ini";
    Office office(m_broker, {ChainTopics::status(chain, "K")});
    QVERIFY(office.ready());
    const QByteArray list = priceList(QStringLiteral("西瓜"), "1.98");
    QVERIFY(office.push(ChainTopics::plan(chain, "K", Mode::Price), list));
    QByteArray stateWhileLoading;
    {
        Shop k(m_broker, chain, "K", nullptr, state);
        k.duringReload = [&] { stateWhileLoading = readFile(state); };
        QVERIFY(QTest::qWaitFor([&] { return k.current(Mode::Price) == list; }, kWait));
    }
    // The mark was on disk while the list loaded, and is gone once it had.
    QVERIFY2(stateWhileLoading.contains("[applying]"), stateWhileLoading.constData());
    QVERIFY(!readFile(state).contains("[applying]"));

    // The program died during that load: the file as it was then.
    writeFile(state, stateWhileLoading);
    Shop again(m_broker, chain, "K", nullptr, state);
    QSignalSpy refused(&again.sync, &ChainSync::listRefused);
    QVERIFY(refused.wait(kWait));
    QCOMPARE(refused.first().at(0).value<Mode>(), Mode::Price);
    QVERIFY(office.statusOf(chain, "K", [](const ChainMessages::Status &s) {
        return s.online && s.lastError.startsWith(QStringLiteral("price list refused: its loading ended"));
    }));
    QVERIFY(again.loaded.isEmpty());

    // A new list from the office is applied as usual.
    const QByteArray next = priceList(QStringLiteral("苹果"), "3.5");
    QVERIFY(office.push(ChainTopics::plan(chain, "K", Mode::Price), next));
    QVERIFY(QTest::qWaitFor([&] { return again.current(Mode::Price) == next; }, kWait));
}

void ChainSyncTest::announcementIsSpokenBetweenTwoItems()
{
    FakeClock clock;
    const QString chain = QStringLiteral("announce");
    Office office(m_broker, {ChainTopics::history(chain, "F")});
    QVERIFY(office.ready());

    auto *engine = new GateEngine;
    Speake speake{std::unique_ptr<SpeechEngine>(engine)};
    PlayHistory history(m_locations->dataDir() + "/history");
    speake.setHistory(&history);
    Shop f(m_broker, chain, "F", &speake);
    history.setObserver([&f](const PlayRecord &record) {
        QMetaObject::invokeMethod(
            &f.sync, [&f, record] { f.sync.itemFinished(record); }, Qt::QueuedConnection);
    });
    QObject::connect(&speake, &Speake::ActionFinished, &f.sync, [&f](int index) {
        if (ShopLink::isAnnouncement(index))
            f.link.itemFinished(index);
    });
    QVERIFY(f.online());

    // Two rows of the price list: the first is playing, the second waits.
    const int price = Modes::indexBase(Mode::Price);
    speake.SpeakAudio(price + 1, 0, QStringLiteral("西瓜1块9毛8, ."), true);
    speake.SpeakAudio(price + 1, 1, QStringLiteral("800"), false);
    speake.SpeakAudio(price + 2, 0, QStringLiteral("哈密瓜2块4毛8, ."), true);
    speake.start();
    QVERIFY(QTest::qWaitFor([&] { return engine->played().size() == 1; }, kWait));

    QVERIFY(office.push(ChainTopics::announce(chain, {}),
                        ChainMessages::announcement({QStringLiteral("会员日提醒"), 2}), false));
    QVERIFY(QTest::qWaitFor([&] { return f.link.announcing(); }, kWait));
    QCOMPARE(f.music, QStringList{QStringLiteral("lower")});
    engine->held = false;
    QVERIFY(QTest::qWaitFor([&] { return engine->played().size() == 4; }, kWait));
    QCOMPARE(engine->played(),
             (QStringList{QStringLiteral("西瓜1块9毛8, ."), QStringLiteral("会员日提醒, ."),
                          QStringLiteral("会员日提醒, ."), QStringLiteral("哈密瓜2块4毛8, .")}));
    QVERIFY(QTest::qWaitFor([&] { return !f.link.announcing(); }, kWait));
    QCOMPARE(f.music, (QStringList{QStringLiteral("lower"), QStringLiteral("restore")}));

    // Each item went to the history topic, the announcement filed as 插播.
    QVERIFY(QTest::qWaitFor([&] { return office.all.size() == 4; }, kWait));
    QStringList heard;
    for (const auto &[topic, payload] : office.all) {
        const std::optional<PlayRecord> r = ChainMessages::readHistory(payload);
        QVERIFY(r);
        heard << r->tab + ":" + r->text;
    }
    QCOMPARE(heard, (QStringList{QStringLiteral("报价:西瓜1块9毛8"), QStringLiteral("插播:会员日提醒"),
                                 QStringLiteral("插播:会员日提醒"), QStringLiteral("报价:哈密瓜2块4毛8")}));
    speake.shutDown();
}

void ChainSyncTest::statusAndLastWill()
{
    const QString chain = QStringLiteral("will");
    Office office(m_broker, {ChainTopics::allStatuses(chain)});
    QVERIFY(office.ready());
    QProcess shop;
    shop.start(QCoreApplication::applicationFilePath(),
               {StandingShop::kOption, m_broker.url(), chain, "G", m_locations->dataDir()});
    QVERIFY(shop.waitForStarted());
    QVERIFY(office.statusOf(chain, "G", [](const ChainMessages::Status &s) {
        return s.online && s.version == QStringLiteral(OSTREVAN_VERSION) &&
               s.playing == QStringList{"price", "timer"} && s.timetableOn && s.time.isValid();
    }));

    // Killed, the shop says nothing more: the broker marks it offline.
    shop.kill();
    shop.waitForFinished();
    QVERIFY(QTest::qWaitFor(
        [&] { return office.last.value(ChainTopics::status(chain, "G")) == R"({"online":false})"; }, kWait));
}

void ChainSyncTest::reconnectsAfterTheBrokerRestarts()
{
    const QString chain = QStringLiteral("back");
    Shop h(m_broker, chain, "H");
    QVERIFY(h.online());
    QSignalSpy changes(&h.sync, &ChainSync::onlineChanged);

    m_broker.stop();
    QVERIFY(QTest::qWaitFor([&] { return !h.sync.isOnline(); }, kWait));
    QTest::qWait(1000); // a few attempts go unanswered
    QVERIFY(!h.sync.lastError().isEmpty());
    QVERIFY2(m_broker.start(), qPrintable(m_broker.error()));
    QVERIFY(h.online());
    QVERIFY(QTest::qWaitFor([&] { return changes.size() == 2; }, kWait));
    QCOMPARE(changes[0][0].toBool(), false);
    QCOMPARE(changes[1][0].toBool(), true);

    // The broker forgot everything: the shop announced itself again and
    // listens to its topics again.
    Office office(m_broker, {ChainTopics::status(chain, "H")});
    QVERIFY(office.ready());
    QVERIFY(office.statusOf(chain, "H", [](const ChainMessages::Status &s) { return s.online; }));
    const QByteArray list = priceList(QStringLiteral("苹果"), "3.5");
    QVERIFY(office.push(ChainTopics::plan(chain, "H", Mode::Price), list));
    QVERIFY(QTest::qWaitFor([&] { return h.current(Mode::Price) == list; }, kWait));
}

int main(int argc, char **argv)
{
    const int shop = StandingShop::runIfAsked(argc, argv);
    if (shop >= 0)
        return shop;
    QCoreApplication app(argc, argv);
    ChainSyncTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chain_sync.moc"
