// The alarm line and the tray as the window builds them, fed by the sound
// output watch: a private sound server killed or left without a device must
// turn both red within 2 s, though nothing plays, and they must clear once
// sound can be heard again.
#include "../audio/PulseServer.h"

#include "app/Ostrevan.h"
#include "app/SoundTrouble.h"
#include "app/TrayIcon.h"
#include "core/TroubleBoard.h"
#include "support/TestLocations.h"
#include "widgets/AlarmLine.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

class AlarmLineSoundTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lostSoundShowsAndClears();
    void theMainWindowShowsItAtItsTop();

private:
    std::unique_ptr<PulseServer> m_server;
};

void AlarmLineSoundTest::initTestCase()
{
    for (const char *tool : {"pulseaudio", "pactl"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
    m_server = std::make_unique<PulseServer>();
    QVERIFY2(m_server->start(), m_server->log().constData());
    qputenv("PULSE_SERVER", m_server->address().toUtf8());
}

void AlarmLineSoundTest::lostSoundShowsAndClears()
{
    TroubleBoard board;
    QWidget window;
    window.resize(384, 60);
    auto *line = new AlarmLine(board, &window);
    line->setGeometry(0, 0, 384, 30);
    window.show();
    TrayIcon tray(QIcon(), board);
    SoundTrouble sound(board);
    QSignalSpy reports(&sound, &SoundTrouble::soundChanged);
    sound.start();
    // All is well with a server that answers: nothing is raised.
    QVERIFY(reports.wait(5000));
    QCOMPARE(reports.first().first().toBool(), true);
    QVERIFY2(board.isEmpty(), qPrintable(board.lines().join(u'\n')));
    QVERIFY(!line->isVisible());
    QVERIFY(!tray.showsTrouble());

    const auto shown = [&] {
        return line->isVisible() && line->text().startsWith(QStringLiteral("声音输出中断（自 ")) &&
               tray.showsTrouble() && tray.toolTip().contains(QStringLiteral("声音输出中断（自 "));
    };
    const auto cleared = [&] { return !line->isVisible() && !tray.showsTrouble() && board.isEmpty(); };

    // The server dies, as in a crash.
    QElapsedTimer since;
    m_server->kill();
    since.start();
    QTRY_VERIFY_WITH_TIMEOUT(shown(), 2000);
    qInfo("alarm line on %lld ms after the server was killed", since.elapsed());
    QVERIFY(tray.toolTip().startsWith(QStringLiteral("Quorvane：定时播放未开启\n")));

    QVERIFY2(m_server->start(), m_server->log().constData());
    since.start();
    QTRY_VERIFY_WITH_TIMEOUT(cleared(), 5000);
    qInfo("alarm line off %lld ms after the server answered", since.elapsed());

    // The only device goes: the server plays into its stand-in sink.
    QVERIFY(m_server->pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}));
    since.start();
    QTRY_VERIFY_WITH_TIMEOUT(shown(), 2000);
    qInfo("alarm line on %lld ms after the device went", since.elapsed());
    QVERIFY(m_server->pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                             QStringLiteral("sink_name=ci"), QStringLiteral("rate=48000")}));
    QVERIFY(m_server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("ci")}));
    QTRY_VERIFY_WITH_TIMEOUT(cleared(), 5000);
}

void AlarmLineSoundTest::theMainWindowShowsItAtItsTop()
{
    Q_INIT_RESOURCE(ostrevan);
    TestLocations where;
    m_server->kill();
    QVERIFY2(m_server->start(), m_server->log().constData());
    Ostrevan w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *alarm = w.findChild<AlarmLine *>("label_alarm");
    QVERIFY(alarm);
    QVERIFY(alarm->isHidden());
    QCOMPARE(w.menuWidget(), alarm);

    QElapsedTimer since;
    m_server->kill();
    since.start();
    QTRY_VERIFY_WITH_TIMEOUT(
        alarm->isVisible() && alarm->text().startsWith(QStringLiteral("声音输出中断（自 ")), 2000);
    qInfo("the window's alarm line on %lld ms after the server was killed", since.elapsed());
    // Above the tabs, across the window.
    QVERIFY(alarm->geometry().bottom() < w.centralWidget()->geometry().top());
    QCOMPARE(alarm->width(), w.width());

    QVERIFY2(m_server->start(), m_server->log().constData());
    QTRY_VERIFY_WITH_TIMEOUT(alarm->isHidden(), 5000);
}

QTEST_MAIN(AlarmLineSoundTest)
#include "tst_alarm_line_sound.moc"
