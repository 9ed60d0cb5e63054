// The phone remote on a station without a window: `ostrevan --headless` on a
// shop's small box serves the same page and acts on the same lists as the
// window does. Under a QCoreApplication the server answers on loopback, a
// phone's announcement is heard and filed under the phone's name, and the
// lists start and stop from it.
#include "../music/SoundMeter.h"

#include "app/StationRemote.h"
#include "core/AppSettings.h"
#include "history/PlayHistory.h"
#include "modes/text/TextListFile.h"
#include "modes/text/TextListModel.h"
#include "remote/RemoteConfig.h"
#include "remote/RemoteService.h"
#include "station/Station.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

class StationRemoteTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { AppSettings::instance().resetToDefaults(); }
    void offUntilSwitchedOn();
    void phoneDrivesAStationWithoutAWindow();

private:
    SoundMeter m_meter;
};

void StationRemoteTest::initTestCase()
{
    QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
    if (SoundMeter::sinkName().isEmpty())
        QSKIP("needs the test sound server: run under scripts/with-sound.sh");
    QVERIFY(m_meter.start());
}

void StationRemoteTest::offUntilSwitchedOn()
{
    TestLocations where;
    Station station;
    RemoteService *service = StationRemote::serve(station);
    QVERIFY(!service->running());
    QVERIFY(service->urls().isEmpty());
    QVERIFY(!QFile::exists(RemoteConfig::filePath()));
}

void StationRemoteTest::phoneDrivesAStationWithoutAWindow()
{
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
    writeFile(where.dataDir() + "/SimpleMode.xml",
              TextListFile::print(true, {QStringLiteral("欢迎光临"), QStringLiteral("延时1秒")}));

    Station station;
    RemoteService *service = StationRemote::serve(station);
    QVERIFY2(service->running(), qPrintable(service->notice()));
    QCOMPARE(service->urls(), QStringList{QStringLiteral("http://127.0.0.1:%1/").arg(port)});

    // The page itself, from the program's own resources.
    QNetworkAccessManager net;
    std::unique_ptr<QNetworkReply> page(
        net.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)))));
    QSignalSpy finished(page.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(page->readAll().contains("<html"));

    auto *backend = station.findChild<StationRemote *>();
    QVERIFY(backend);
    // What the phone sees comes from the station's own lists.
    RemoteStatus status = backend->status();
    QCOMPARE(status.textRows, QStringList{QStringLiteral("欢迎光临")});
    QCOMPARE(status.modes[size_t(Mode::Text)], PlayState::Stopped);

    // Bad requests are refused with a reason and change nothing.
    QVERIFY(!backend->announce(QString(), 1, QStringLiteral("店长的手机")).isEmpty());
    QVERIFY(!backend->applyPlan(Mode::Text, QStringLiteral("没有这个预案")).isEmpty());
    QCOMPARE(station.textList()->texts(),
             (QStringList{QStringLiteral("欢迎光临"), QStringLiteral("延时1秒")}));

    // An announcement is heard and filed under the phone's name.
    QSignalSpy changed(backend, &RemoteBackend::changed);
    const QString text = QStringLiteral("请三号收银台的顾客到服务台");
    QVERIFY(backend->announce(text, 1, QStringLiteral("店长的手机")).isEmpty());
    const double heard = m_meter.loudestUntil(0.03, 30000);
    QVERIFY2(heard > 0.03, qPrintable(QString::number(heard)));
    QTRY_VERIFY_WITH_TIMEOUT(!station.status().announcing, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!backend->status().history.isEmpty(), 10000);
    const PlayRecord record = backend->status().history.last();
    QCOMPARE(record.text, text);
    QVERIFY2(record.reason.contains(QStringLiteral("店长的手机")), qPrintable(record.reason));
    QCOMPARE(backend->status().recentAnnouncements, QStringList{text});
    QVERIFY(!changed.isEmpty());

    // The text list starts and stops from the phone.
    QVERIFY(backend->control(Mode::Text, RemoteBackend::ModeAction::Play).isEmpty());
    QCOMPARE(backend->status().modes[size_t(Mode::Text)], PlayState::Playing);
    QVERIFY(backend->control(Mode::Text, RemoteBackend::ModeAction::Pause).isEmpty());
    QVERIFY(station.state(Mode::Text) != PlayState::Playing);
}

QTEST_GUILESS_MAIN(StationRemoteTest)
#include "tst_station_remote.moc"
