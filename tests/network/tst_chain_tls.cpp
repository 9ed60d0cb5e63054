// The broker's certificate is always checked: a shop connects to a broker
// whose certificate its CA file vouches for, and to no other. A wrong
// password is refused by the broker.
#include "TestBroker.h"

#include "network/MqttClient.h"
#include "network/NetworkConfig.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QTest>

class ChainTlsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_broker.start(), qPrintable(m_broker.error())); }
    void certificateIsChecked_data();
    void certificateIsChecked();

private:
    TestBroker m_broker{true};
};

void ChainTlsTest::certificateIsChecked_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("ca"); // "test", "other" or "" (the system's)
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("failure"); // what the error says; empty: connects

    const QString pw = TestBroker::kShopPassword;
    QTest::newRow("the test CA") << "localhost"
                                 << "test" << pw << "";
    QTest::newRow("by address") << "127.0.0.1"
                                << "test" << pw << "";
    QTest::newRow("another CA") << "localhost"
                                << "other" << pw << "certificate verify failed";
    QTest::newRow("the system's CAs") << "localhost"
                                      << "" << pw << "certificate verify failed";
    QTest::newRow("wrong password") << "localhost"
                                    << "test"
                                    << "not-the-password"
                                    << "not authori";
}

void ChainTlsTest::certificateIsChecked()
{
    QFETCH(QString, host);
    QFETCH(QString, ca);
    QFETCH(QString, password);
    QFETCH(QString, failure);
    TestLocations where;
    const QString caFile = ca == "test"    ? m_broker.caFile()
                           : ca == "other" ? m_broker.otherCaFile()
                                           : QString();
    const NetworkConfig config =
        NetworkConfig::make(QStringLiteral("mqtts://%1:%2").arg(host).arg(m_broker.port()),
                            TestBroker::kShopUser, password, caFile, "c", "s");
    QCOMPARE(config.state(), NetworkConfig::State::Ready);
    MqttClient client(config, QStringLiteral("tls-%1").arg(QTest::currentDataTag()));
    client.setReconnectDelay(100, 200);
    client.start();
    if (failure.isEmpty()) {
        QVERIFY2(client.waitUntilReady(20000), qPrintable(client.lastError()));
        QVERIFY(client.publishAndWait("ostrevan/c/store/s/status", R"({"online":true})", false, 20000));
    } else {
        QVERIFY2(QTest::qWaitFor([&] { return client.lastError().contains(failure); }, 20000),
                 qPrintable(client.lastError()));
        // Trying again changes nothing.
        QTest::qWait(500);
        QVERIFY2(!client.isConnected() && client.connections() == 0, qPrintable(client.lastError()));
        QVERIFY(client.lastError().contains(failure));
    }
    client.stop();
    QVERIFY(!readFile(where.logFile()).contains(password.toUtf8()));
}

QTEST_GUILESS_MAIN(ChainTlsTest)
#include "tst_chain_tls.moc"
