// The station runs the shop without a window: under a QCoreApplication (no
// QGuiApplication, no display) it speaks its text list and a timetable task
// on the sound server, and `ostrevan --headless` does the same as a program
// that a SIGTERM ends cleanly, its lists saved.
#include "../music/SoundMeter.h"

#include "common/StopRequest.h"
#include "core/AppSettings.h"
#include "history/PlayHistory.h"
#include "modes/price/PriceReader.h"
#include "modes/text/TextListFile.h"
#include "modes/text/TextListModel.h"
#include "modes/text/TextPlayer.h"
#include "modes/timer/TaskListModel.h"
#include "modes/timer/Timetable.h"
#include "speech/Speake.h"
#include "station/Station.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTime>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {
constexpr double kHeard = 0.03;
constexpr double kSilence = 0.003;

// The loudest 200 ms slice heard until `done` holds (at most `limitMs`).
double loudestUntil(SoundMeter &meter, const std::function<bool()> &done, int limitMs)
{
    double loudest = 0;
    for (int waited = 0; waited < limitMs && !done(); waited += 200)
        loudest = std::max(loudest, meter.level(200));
    return loudest;
}

QByteArray timetableOf(const QString &start, const QString &text)
{
    return QStringLiteral("<TimerRecords>\n    <record title=\"t\" start=\"%1\" end=\"1s\">%2</record>\n"
                          "</TimerRecords>\n")
        .arg(start, text)
        .toUtf8();
}
} // namespace

class StationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void textLoopIsHeardWithoutAWindow();
    void timetableTaskIsHeardWithoutAWindow();
    void remoteCallsActOnTheLists();
    void headlessProgramIsHeardAndEndsOnSigterm();

private:
    SoundMeter m_meter;
};

void StationTest::initTestCase()
{
    QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
    if (SoundMeter::sinkName().isEmpty())
        QSKIP("needs the test sound server: run under scripts/with-sound.sh");
    QVERIFY(m_meter.start());
}

void StationTest::init()
{
    AppSettings::instance().resetToDefaults();
}

void StationTest::textLoopIsHeardWithoutAWindow()
{
    TestLocations where;
    writeFile(where.dataDir() + "/SimpleMode.xml",
              TextListFile::print(true, {QStringLiteral("欢迎光临本店")}));
    Station station;
    QCOMPARE(station.textList()->size(), 1);
    QVERIFY(station.text()->loop());
    // A pause of any list raises the stop request of the worker that speaks it.
    for (StopRequest *stop : {&station.stopRequest(), &station.text()->stopRequest(),
                              &station.prices()->stopRequest(), &station.timetable()->stopRequest()})
        QCOMPARE(stop, &station.speech()->stopRequest());
    QSignalSpy reports(&station, &Station::reportRouted);
    const auto textReports = [&reports] {
        return std::count_if(reports.cbegin(), reports.cend(),
                             [](const QList<QVariant> &r) { return r.at(0).value<Mode>() == Mode::Text; });
    };
    QVERIFY(station.play(Mode::Text));
    const double first = loudestUntil(
        m_meter, [&] { return textReports() >= 1; }, 30000);
    // The loop goes round: the row is spoken again.
    const double second = loudestUntil(
        m_meter, [&] { return textReports() >= 2; }, 30000);
    QVERIFY(textReports() >= 2);
    QVERIFY(station.pause(Mode::Text));
    QTRY_VERIFY_WITH_TIMEOUT(station.text()->isReady(), 10000);
    const double paused = m_meter.level(500);
    qInfo("text loop heard at %.4f and %.4f, after its pause %.4f", first, second, paused);
    QVERIFY2(first > kHeard, qPrintable(QString::number(first)));
    QVERIFY2(second > kHeard, qPrintable(QString::number(second)));
    QVERIFY2(paused < kSilence, qPrintable(QString::number(paused)));
    // What was spoken is in today's history.
    QTRY_VERIFY(station.todaysHistory().size() >= 2);
}

void StationTest::timetableTaskIsHeardWithoutAWindow()
{
    TestLocations where;
    // A task of this minute: within its grace, so it plays once at once.
    const QString now = QTime::currentTime().toString(QStringLiteral("hh:mm"));
    writeFile(where.dataDir() + "/timer.xml", timetableOf(now, QStringLiteral("现在开始营业")));
    Station station;
    QCOMPARE(station.tasks()->rowCount(), 1);
    QSignalSpy reports(&station, &Station::reportRouted);
    QVERIFY(station.play(Mode::Timer));
    const double heard = loudestUntil(
        m_meter, [&] { return !reports.isEmpty(); }, 30000);
    QVERIFY(!reports.isEmpty());
    QCOMPARE(reports.first().at(0).value<Mode>(), Mode::Timer);
    qInfo("timetable task heard at %.4f", heard);
    QVERIFY2(heard > kHeard, qPrintable(QString::number(heard)));
    // Played its one time: the task is done and switched off for today.
    QTRY_VERIFY_WITH_TIMEOUT(!station.tasks()->isTaskEnabled(0), 10000);
    // The timetable stays on across a restart, as in the window.
    QVERIFY(AppSettings::instance().timerOn);
}

void StationTest::remoteCallsActOnTheLists()
{
    TestLocations where;
    Station station;
    QSignalSpy changed(&station, &Station::statusChanged);
    // A plan that cannot be read is refused and the list stays.
    const int before = station.textList()->size();
    QVERIFY(!station.applyPlan(Mode::Text, where.dataDir() + "/missing.xml"));
    QCOMPARE(station.textList()->size(), before);
    const QString plan = where.dataDir() + "/plan.xml";
    writeFile(plan, TextListFile::print(false, {QStringLiteral("一"), QStringLiteral("延时1秒")}));
    QVERIFY(station.applyPlan(Mode::Text, plan));
    QCOMPARE(station.textList()->texts(), (QStringList{QStringLiteral("一"), QStringLiteral("延时1秒")}));
    // Applied means written as the list.
    QCOMPARE(TextListFile::read(where.dataDir() + "/SimpleMode.xml").rows, station.textList()->texts());
    QVERIFY(!changed.isEmpty());

    // Announcements: refused when empty or repeated absurdly often.
    QVERIFY(!station.announce(QString(), 1, QStringLiteral("test")));
    QVERIFY(!station.announce(QStringLiteral("请注意"), 0, QStringLiteral("test")));
    QVERIFY(!station.announce(QStringLiteral("请注意"), 1000, QStringLiteral("test")));
    QSignalSpy reports(&station, &Station::reportRouted);
    QVERIFY(station.announce(QStringLiteral("请注意"), 2, QStringLiteral("test")));
    QVERIFY(station.status().announcing);
    const double heard = loudestUntil(
        m_meter, [&] { return !station.status().announcing; }, 30000);
    QVERIFY(!station.status().announcing);
    QVERIFY2(heard > kHeard, qPrintable(QString::number(heard)));
    QVERIFY(reports.isEmpty()); // an announcement belongs to no list
}

void StationTest::headlessProgramIsHeardAndEndsOnSigterm()
{
    QTemporaryDir work;
    for (const char *sub : {"bin", "home", "share/Quorvane", "config", "tmp", "runtime"})
        QVERIFY(QDir(work.path()).mkpath(QString::fromLatin1(sub)));
    QFile::setPermissions(work.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString program = work.filePath("bin/ostrevan");
    QVERIFY(QFile::copy(QStringLiteral(OSTREVAN_PATH), program));
    const QString list = work.filePath("share/Quorvane/SimpleMode.xml");
    writeFile(list, TextListFile::print(true, {QStringLiteral("欢迎光临本店")}));

    QProcess ostrevan;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", work.filePath("home"));
    env.insert("XDG_DATA_HOME", work.filePath("share"));
    env.insert("XDG_CONFIG_HOME", work.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", work.filePath("runtime"));
    env.insert("TMPDIR", work.filePath("tmp"));
    // No display of any kind: the program must not need one.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    ostrevan.setProcessEnvironment(env);
    ostrevan.setProcessChannelMode(QProcess::ForwardedChannels);
    ostrevan.start(program, {"--headless", "--play", "text"});
    QVERIFY(ostrevan.waitForStarted());

    const QString log = work.filePath("bin/ostrevan.log");
    const auto spoken = [&] { return readFile(log).count("play finished, index") >= 1; };
    const double heard = loudestUntil(m_meter, spoken, 60000);
    QVERIFY2(spoken(), readFile(log).right(3000).constData());
    qInfo("headless text loop heard at %.4f", heard);
    QVERIFY2(heard > kHeard, qPrintable(QString::number(heard)));

    ostrevan.terminate(); // SIGTERM
    QVERIFY(ostrevan.waitForFinished(15000));
    QCOMPARE(ostrevan.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ostrevan.exitCode(), 0);
    QVERIFY(readFile(log).contains("signal 15 received, quitting"));
    // The list is written back as it was, loop and all.
    const TextListFile::Content saved = TextListFile::read(list);
    QCOMPARE(saved.status, TextListFile::Status::Ok);
    QVERIFY(saved.recycle);
    QCOMPARE(saved.rows, QStringList{QStringLiteral("欢迎光临本店")});
    QTest::qWait(300);
    QVERIFY2(m_meter.level(500) < kSilence, "still heard after the program ended");
}

QTEST_GUILESS_MAIN(StationTest)
#include "tst_station.moc"
