// What the real main window makes heard on the null sink of the test sound
// server: background music that an announcement ducks, and the cloud voices,
// spoken by murrowin against a stand-in of the cloud service.
#include "AppDriver.h"

#include "../music/SoundMeter.h"
#include "../music/TestAudio.h"

#include "app/Ostrevan.h"
#include "common/WavHeader.h"
#include "core/AppSettings.h"
#include "history/PlayHistory.h"
#include "modes/price/PriceMode.h"
#include "modes/text/SimplePlay.h"
#include "modes/timer/TimerMode.h"
#include "modes/timer/Timetable.h"
#include "settings/Settings.h"
#include "speech/CloudBackoff.h"
#include "speech/CloudTool.h"
#include "speech/CloudToolRegistry.h"
#include "speech/SpeechCache.h"
#include "station/Station.h"
#include "support/ModalAnswerer.h"
#include "support/TestLocations.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace AppDriver;

namespace {
constexpr double kSilence = 0.003;
const char kSecretKey[] = "Gu5t9xGARNpq86cd98joQYCN3EXAMPLE";

// The stand-in cloud service (tests/murrowin/tts_fixture.py) in a child process.
class CloudService
{
public:
    bool start()
    {
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral(CLOUD_SERVICE_SCRIPT), QStringLiteral(TTS_FIXTURE_DIR),
                         QString::fromLatin1(kSecretKey)});
        url = readLine();
        return url.startsWith("http://127.0.0.1:");
    }
    ~CloudService()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    QString command(const QByteArray &line)
    {
        m_process.write(line + '\n');
        return readLine();
    }
    QJsonArray requests() { return QJsonDocument::fromJson(command("requests").toUtf8()).array(); }
    QString url;

private:
    QString readLine()
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < 10000)
            m_process.waitForReadyRead(100);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QProcess m_process;
};

// The cloud tool next to the program and its two files in conf of the current
// directory, the account's or the service's address left out when asked.
void installCloud(const TestLocations &where, const QString &url, bool withAccount)
{
    const QString tool = where.programDir() + "/murrowin";
    if (!QFile::exists(tool))
        QVERIFY(QFile::copy(QStringLiteral(MURROWIN_PATH), tool));
    QDir(where.workDir()).mkpath("conf");
    writeFile(where.workDir() + "/conf/request_parameter.ini",
              "[parameter]\nText=x\nAction=TextToStreamAudio\nCodec=pcm\nExpired=0\nModelType=0\n"
              "PrimaryLanguage=1\nProjectId=0\nSampleRate=16000\nSessionId=123\nSpeed=0\n"
              "VoiceType=0\nVolume=5\n\n[endpoint]\nUrl=" +
                  url.toUtf8() + "\n");
    const QString account = where.workDir() + "/conf/murrowin_auth.ini";
    if (withAccount) {
        writeFile(account, QByteArray("[authorization]\nAppId=1300000000\n"
                                      "SecretId=AKIDz8krbsJ5yKBZQpn74WFkmLPx3EXAMPLE\nSecretKey=") +
                               kSecretKey + "\n");
    } else {
        QFile::remove(account);
    }
}

} // namespace

class AppSoundTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (SoundMeter::sinkName().isEmpty())
            QSKIP("needs the test sound server: run under scripts/with-sound.sh");
        Q_INIT_RESOURCE(ostrevan);
        QVERIFY(TestAudio::tone(m_dir.filePath("music.mp3"), 20, 0.5));
        QVERIFY(m_meter.start());
    }
    void init() { AppSettings::instance().resetToDefaults(); }
    void cleanup()
    {
        takeNotices();
        CloudBackoff::setFirstWaitMs(0);
    }

    void tabsAreHeard();
    void announcementDucksTheMusic_data();
    void announcementDucksTheMusic();
    void musicPausesWhenTheLastModeStops();
    void cloudVoiceSpeaksThroughTheTool();
    void failingCloudVoiceIsHeardInTheLocalVoice_data();
    void failingCloudVoiceIsHeardInTheLocalVoice();

private:
    QTemporaryDir m_dir;
    SoundMeter m_meter;
};

void AppSoundTest::tabsAreHeard()
{
    TestLocations where;
    Ostrevan w;

    // Enter in the text tab: the new row is spoken and kept.
    const QString text = QStringLiteral("欢迎光临本店");
    SimplePlay *tab = textTab(w);
    auto *edit = tab->findChild<QLineEdit *>("lineEdit_PlayContent");
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
    // Heard once the row's first synthesis is done, however long that takes
    // on a busy machine.
    const double spoken = m_meter.loudestUntil(0.03, 20000);
    QVERIFY(waitFor([tab] { return tab->isReady(); }, 10000));
    QVERIFY(QFile::exists(SpeechCache::filePath(text + ", .")));
    QVERIFY(
        waitFor([&] { return readFile(where.dataDir() + "/SimpleMode.xml").contains(text.toUtf8()); }, 3000));

    // Alt+P on the price tab reads its first row; "暂停（&Q）" cuts it. What is
    // heard from then on is the price row's alone.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(m_meter.waitForQuiet(kSilence, 10000));
    QTest::keyClick(&w, Qt::Key_P, Qt::AltModifier);
    const double price = m_meter.loudestUntil(0.03, 20000);
    QCOMPARE(priceTab(w)->findChild<QWidget *>("pushButton_play")->styleSheet(),
             QStringLiteral("background-color:#00FF00"));
    QCOMPARE(tab->playState(), PlayState::Stopped);
    QTest::keyClick(&w, Qt::Key_Q, Qt::AltModifier);
    // The sink's buffer plays out first; then nothing more is heard.
    QVERIFY(m_meter.waitForQuiet(kSilence, 5000));
    const double cut = m_meter.level(1000);
    qInfo("text tab heard at %.4f, price tab at %.4f, after its pause %.4f", spoken, price, cut);
    QVERIFY2(spoken > 0.03, qPrintable(QString::number(spoken)));
    QVERIFY2(price > 0.03, qPrintable(QString::number(price)));
    QVERIFY2(cut < kSilence, qPrintable(QString::number(cut)));
}

void AppSoundTest::announcementDucksTheMusic_data()
{
    QTest::addColumn<int>("startType");
    QTest::newRow("music with the announcements") << 0;
    QTest::newRow("music from start-up") << 1;
}

void AppSoundTest::announcementDucksTheMusic()
{
    QFETCH(int, startType);
    TestLocations where;
    // The levels checked are the music file's own (not evened out).
    writeFile(where.programDir() + "/settings.xml",
              QStringLiteral("<settings yusheng=\"xf_xiaoyan\" speed=\"6\" volume=\"10\">\n"
                             "    <musicConfig musicVol=\"90\" musicPlayType=\"0\" "
                             "musicStartType=\"%1\" smallWhenPlaying=\"1\" evenLoudness=\"0\">\n"
                             "        <music name=\"%2\"/>\n"
                             "    </musicConfig>\n"
                             "</settings>\n")
                  .arg(startType)
                  .arg(m_dir.filePath("music.mp3"))
                  .toUtf8());
    // The announcement itself is silent, so what is heard while it plays is
    // the music alone: 5 s of it in the cache, as the worker would find it,
    // long enough for music that starts slowly on a busy machine.
    const QString text = QStringLiteral("本店即将打烊");
    QDir().mkpath(where.cacheDir());
    writeFile(SpeechCache::filePath(text + ", ."), WavHeader::make(160000) + QByteArray(160000, '\0'));

    Ostrevan w;
    // Music from start-up is heard once its decoder runs; otherwise the
    // window's start is silent.
    const double before = startType == 1 ? m_meter.loudestUntil(0.25, 10000) : m_meter.level(600);

    SimplePlay *tab = textTab(w);
    auto *edit = tab->findChild<QLineEdit *>("lineEdit_PlayContent");
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
    const double during = m_meter.levelBetween(0.008, 0.03, 10000);
    QVERIFY(waitFor([tab] { return tab->isReady(); }, 20000));
    // Back up to full once the announcement is over, or silent again.
    double after = 0;
    if (startType == 1) {
        after = m_meter.loudestUntil(0.25, 10000);
    } else {
        QVERIFY(m_meter.waitForQuiet(kSilence, 10000));
        after = m_meter.level(600);
    }
    qInfo("music level before %.4f, during the announcement %.4f, after %.4f", before, during, after);

    // Full music is ~0.32 (0.5 at volume 90); ducked to 10 / 2 = 5 it is ~0.018.
    QVERIFY2(during > 0.008 && during < 0.03, qPrintable(QString::number(during)));
    if (startType == 1) {
        QVERIFY2(before > 0.25, qPrintable(QString::number(before)));
        QVERIFY2(after > 0.25, qPrintable(QString::number(after)));
    } else {
        // Started by the announcement, paused when it is over.
        QVERIFY2(before < kSilence, qPrintable(QString::number(before)));
        QVERIFY2(after < kSilence, qPrintable(QString::number(after)));
    }
}

void AppSoundTest::musicPausesWhenTheLastModeStops()
{
    TestLocations where;
    // The levels checked are the music file's own (not evened out).
    writeFile(where.programDir() + "/settings.xml",
              QStringLiteral("<settings yusheng=\"xf_xiaoyan\" speed=\"6\" volume=\"10\">\n"
                             "    <musicConfig musicVol=\"90\" musicPlayType=\"0\" "
                             "musicStartType=\"0\" smallWhenPlaying=\"0\" evenLoudness=\"0\">\n"
                             "        <music name=\"%1\"/>\n"
                             "    </musicConfig>\n"
                             "</settings>\n")
                  .arg(m_dir.filePath("music.mp3"))
                  .toUtf8());
    writeFile(where.dataDir() + "/SimpleMode.xml", "<records recycle=\"true\">\n"
                                                   "    <record>一</record>\n"
                                                   "    <record>二</record>\n"
                                                   "</records>\n");
    QDir().mkpath(where.cacheDir());
    for (const QString &row : {QStringLiteral("一"), QStringLiteral("二")})
        writeFile(SpeechCache::filePath(row + ", ."), WavHeader::make(64000) + QByteArray(64000, '\0'));

    Ostrevan w;
    click(textTab(w), "pushButton_DoPlay");
    const double looping = m_meter.loudestUntil(0.25, 10000);
    // What a switched-on timetable with nothing to say sends every second once
    // it has been quiet for 10 s.
    emit w.station()->timetable()->PauseMusic();
    const double timerIdle = m_meter.level(800);
    click(textTab(w), "pushButton_pause");
    QVERIFY(m_meter.waitForQuiet(kSilence, 5000));
    const double paused = m_meter.level(800);
    qInfo("music under the text loop %.4f, with the idle timetable %.4f, text paused %.4f", looping,
          timerIdle, paused);
    QVERIFY2(looping > 0.25, qPrintable(QString::number(looping)));
    QVERIFY2(timerIdle > 0.25, qPrintable(QString::number(timerIdle)));
    QVERIFY2(paused < kSilence, qPrintable(QString::number(paused)));
}

void AppSoundTest::cloudVoiceSpeaksThroughTheTool()
{
    TestLocations where;
    CloudService service;
    QVERIFY(service.start());
    QVERIFY(QFile::copy(QStringLiteral(MURROWIN_PATH), where.programDir() + "/murrowin"));
    QDir(where.workDir()).mkpath("conf");
    writeFile(where.workDir() + "/conf/request_parameter.ini",
              "[parameter]\nText=x\nAction=TextToStreamAudio\nCodec=pcm\nExpired=0\nModelType=0\n"
              "PrimaryLanguage=1\nProjectId=0\nSampleRate=16000\nSessionId=123\nSpeed=0\n"
              "VoiceType=0\nVolume=5\n\n[endpoint]\nUrl=" +
                  service.url.toUtf8() + "\n");
    writeFile(where.workDir() + "/conf/murrowin_auth.ini",
              QByteArray("[authorization]\nAppId=1300000000\n"
                         "SecretId=AKIDz8krbsJ5yKBZQpn74WFkmLPx3EXAMPLE\nSecretKey=") +
                  kSecretKey + "\n");

    ModalAnswerer answerer;
    Ostrevan w;
    Settings *page = settingsTab(w);
    page->findChild<QComboBox *>("comboBox_yusheng")->setCurrentIndex(3);
    answerer.answer("确定");
    click(page, "pushButton_save");
    QVERIFY(answerer.texts.value(0).startsWith(QStringLiteral("配置保存成功！\r\n注意")));
    QCOMPARE(AppSettings::instance().yusheng(), QStringLiteral("tx_101001"));

    // The service sends 1.5 s of a tone at 0.3 of full scale; it is heard
    // levelled like every voice, at the loudness of volume 10 (a steady tone
    // there reads about 0.12; the local voice, with its gaps, about 0.05).
    QCOMPARE(service.command("audio 1500"), QStringLiteral("ok"));
    const QString text = QStringLiteral("欢迎光临，本店今日特价");
    SimplePlay *tab = textTab(w);
    auto *edit = tab->findChild<QLineEdit *>("lineEdit_PlayContent");
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
    const double heard = m_meter.loudestUntil(0.09, 20000);
    QVERIFY(waitFor([tab] { return tab->isReady(); }, 15000));
    qInfo("cloud voice heard at %.4f", heard);
    QVERIFY2(heard > 0.09, qPrintable(QString::number(heard)));

    QJsonArray requests = service.requests();
    QCOMPARE(requests.size(), 1);
    const QJsonObject sent = requests[0].toObject();
    QVERIFY(sent["signature_ok"].toBool());
    const QJsonObject body = QJsonDocument::fromJson(sent["body"].toString().toUtf8()).object();
    QCOMPARE(body["Text"].toString(), text + ", .");
    QCOMPARE(body["VoiceType"].toInt(), 101001);
    QCOMPARE(body["Speed"].toDouble(), 0.2001);
    QCOMPARE(body["Volume"].toInt(), 10);
    QCOMPARE(QFileInfo(SpeechCache::filePath(text + ", .")).size(), qint64(44 + 48000));
    QCOMPARE(QString::fromUtf8(readFile(where.workDir() + "/tmp.txt")), text + ", .");

    // Spoken again from the cache, without the service.
    QVERIFY(speak(w, text));
    QCOMPARE(service.requests().size(), 1);

    // A tool waiting on a silent service is ended by cache cleaning.
    QCOMPARE(service.command("silent"), QStringLiteral("ok"));
    edit->setText(QStringLiteral("这句话永远等不到回答"));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(waitFor([] { return !CloudToolRegistry::instance().running().isEmpty(); }, 5000));
    const qint64 pid = *CloudToolRegistry::instance().running().begin();
    QElapsedTimer cleaning;
    cleaning.start();
    answerer.answer("确定");
    click(page, "pushButton_cleanCache");
    QCOMPARE(answerer.texts.last(), QStringLiteral(" 共删除1个文件!"));
    QVERIFY(waitFor([tab] { return tab->isReady(); }, 5000));
    const qint64 reported = cleaning.elapsed();
    QVERIFY(waitFor([pid] { return ::kill(pid_t(pid), 0) != 0; }, 3000));
    qInfo("report %lld ms after cleaning the cache", reported);
    QVERIFY2(reported < 3000, qPrintable(QString::number(reported)));
    QVERIFY(CloudToolRegistry::instance().running().isEmpty());
    QCOMPARE(QDir(where.cacheDir()).entryList(QDir::Files), QStringList());
}

void AppSoundTest::failingCloudVoiceIsHeardInTheLocalVoice_data()
{
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QByteArray>("service"); // what the stand-in service does
    QTest::addColumn<bool>("reachable");     // false: the tool is pointed at a port nobody listens on
    QTest::addColumn<bool>("account");       // the account file is there
    QTest::addColumn<int>("timeoutMs");      // 0: as the program has it
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("reason");
    QTest::newRow("error answers") << "tx_101001" << QByteArray("error") << true << true << 0 << "xf_xiaoyan"
                                   << QStringLiteral("连续4次回答错误");
    QTest::newRow("no network") << "tx_101000" << QByteArray("error") << false << true << 0 << "xf_xiaoyu"
                                << QStringLiteral("连不上云端语音服务");
    QTest::newRow("account file missing") << "tx_101004" << QByteArray("error") << true << false << 0
                                          << "xf_xiaoyu" << QStringLiteral("murrowin_auth.ini");
    QTest::newRow("time-out") << "tx_102003" << QByteArray("silent") << true << true << 1500 << "xf_xiaoyan"
                              << QStringLiteral("秒内没有应答");
}

void AppSoundTest::failingCloudVoiceIsHeardInTheLocalVoice()
{
    QFETCH(QString, voice);
    QFETCH(QByteArray, service);
    QFETCH(bool, reachable);
    QFETCH(bool, account);
    QFETCH(int, timeoutMs);
    QFETCH(QString, local);
    QFETCH(QString, reason);
    TestLocations where;
    CloudService cloud;
    QVERIFY(cloud.start());
    QCOMPARE(cloud.command(service), QStringLiteral("ok"));
    // Port 1 on this machine: the connection is refused at once.
    installCloud(where, reachable ? cloud.url : QStringLiteral("http://127.0.0.1:1/stream"), account);
    writeFile(where.programDir() + "/settings.xml",
              "<settings yusheng=\"" + voice.toLatin1() + "\" speed=\"6\" volume=\"10\"/>\n");
    CloudTool::setTimeoutMs(timeoutMs);
    // The probe after the failure comes soon rather than after half a minute.
    CloudBackoff::setFirstWaitMs(500);

    Ostrevan w;
    auto *notice = w.findChild<QLabel *>("label_speechNotice");
    QVERIFY(notice);
    QVERIFY(w.statusBar()->isHidden());
    const QString text = QStringLiteral("欢迎光临，本店今日特价");
    const QString cached = SpeechCache::filePath(text + ", .");
    SimplePlay *tab = textTab(w);
    auto *edit = tab->findChild<QLineEdit *>("lineEdit_PlayContent");
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
    // Heard all the same, in the local voice, once the cloud has failed.
    const double heard = m_meter.loudestUntil(0.03, 20000);
    QVERIFY(waitFor([tab] { return tab->isReady(); }, 20000));
    CloudTool::setTimeoutMs(0);
    qInfo("local voice heard at %.4f", heard);
    QVERIFY2(heard > 0.03, qPrintable(QString::number(heard)));
    // Not kept: the cloud voice is asked again next time.
    QCOMPARE(QDir(where.cacheDir()).entryList(QDir::Files), QStringList());

    // Told on the status line, without a box.
    qInfo("notice: %s", qPrintable(notice->text()));
    QVERIFY(!w.statusBar()->isHidden());
    QVERIFY2(notice->text().contains(reason), qPrintable(notice->text()));
    QVERIFY2(notice->text().contains(QStringLiteral("已改用本机")), qPrintable(notice->text()));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(!notice->text().contains(QLatin1String(kSecretKey)));

    // The history says who spoke, and why.
    const QString folder = PlayHistory::folderIn(where.dataDir());
    QVERIFY(waitFor([&] { return PlayHistory::readDay(folder, QDate::currentDate()).size() == 1; }, 5000));
    const PlayRecord row = PlayHistory::readDay(folder, QDate::currentDate()).first();
    QCOMPARE(row.text, text);
    QCOMPARE(row.voice, local);
    QCOMPARE(row.result, PlayRecord::Result::StandIn);
    qInfo("history: %s", qPrintable(row.reason));
    QVERIFY2(row.reason.contains(reason) && row.reason.contains(QStringLiteral("代播")),
             qPrintable(row.reason));

    // The cloud is back: a probe in the background finds it, the notice goes,
    // and the same text is its own from then on.
    QCOMPARE(cloud.command("audio 1500"), QStringLiteral("ok"));
    installCloud(where, cloud.url, true);
    QTRY_VERIFY_WITH_TIMEOUT(w.statusBar()->isHidden(), 40000);
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
    const double tone = m_meter.loudestUntil(0.09, 20000);
    QVERIFY(waitFor([tab] { return tab->isReady(); }, 15000));
    qInfo("cloud voice heard at %.4f", tone);
    // Levelled as above: the tone, not the local voice.
    QVERIFY2(tone > 0.09, qPrintable(QString::number(tone)));
    QCOMPARE(QFileInfo(cached).size(), qint64(44 + 48000));
    QVERIFY(w.statusBar()->isHidden());
    QVERIFY(waitFor([&] { return PlayHistory::readDay(folder, QDate::currentDate()).size() == 2; }, 5000));
    const PlayRecord again = PlayHistory::readDay(folder, QDate::currentDate()).last();
    QCOMPARE(again.voice, voice);
    QVERIFY(again.reason.isEmpty());
}

QTEST_MAIN(AppSoundTest)
#include "tst_app_sound.moc"
