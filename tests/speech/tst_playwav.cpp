#include "common/StopRequest.h"
#include "common/WavHeader.h"
#include "speech/PlayWav.h"
#include "support/FakeClock.h"
#include "support/StoppingClock.h"
#include "support/TestLocations.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

QByteArray header(quint32 dataSize, quint32 byteRate = 32000, quint16 channels = 1,
                  quint32 sampleRate = 16000, quint16 bits = 16)
{
    QByteArray h = WavHeader::make(dataSize);
    qToLittleEndian<quint16>(channels, h.data() + 22);
    qToLittleEndian<quint32>(sampleRate, h.data() + 24);
    qToLittleEndian<quint32>(byteRate, h.data() + 28);
    qToLittleEndian<quint16>(quint16(channels * bits / 8), h.data() + 32);
    qToLittleEndian<quint16>(bits, h.data() + 34);
    return h;
}

QString writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(bytes);
    return name;
}

} // namespace

class TestPlayWav : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void plan_data();
    void plan();
    // Runs before any other test plays: the failure is logged once per process.
    void missingSoundServerIsLoggedOnce();
    void waitsForTheAudioTheFileHolds_data();
    void waitsForTheAudioTheFileHolds();
    void missingFileFailsAtOnce();
    void standingStopReturnsAtOnce();
    void stopEndsPlaybackWithinAMillisecond();

private:
    TestLocations *m_locations = nullptr;
    // What a pause raises: the speech worker's request, made anew for each test.
    std::unique_ptr<StopRequest> m_stop;
};

void TestPlayWav::init()
{
    m_locations = new TestLocations;
    m_stop = std::make_unique<StopRequest>();
}

void TestPlayWav::cleanup()
{
    m_stop.reset();
    delete m_locations;
}

void TestPlayWav::plan_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<bool>("playable");
    QTest::addColumn<qint64>("dataBytes");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("channels");

    QTest::newRow("canonical") << header(32000) << qint64(32044) << true << qint64(32000) << qint64(1000)
                               << 16000 << 1;
    QTest::newRow("header claims more than the file holds")
        << header(0x7fffffff) << qint64(16044) << true << qint64(16000) << qint64(500) << 16000 << 1;
    QTest::newRow("file holds more than the header says")
        << header(3200) << qint64(64044) << true << qint64(3200) << qint64(100) << 16000 << 1;
    QTest::newRow("byte rate contradicts the format")
        << header(32000, 1) << qint64(32044) << true << qint64(32000) << qint64(1000) << 16000 << 1;
    QTest::newRow("byte rate 0") << header(32000, 0) << qint64(32044) << true << qint64(32000) << qint64(1000)
                                 << 16000 << 1;
    QTest::newRow("stereo 44.1 kHz") << header(176400, 176400, 2, 44100) << qint64(176444) << true
                                     << qint64(176400) << qint64(1000) << 44100 << 2;
    QTest::newRow("nonsense format falls back to 16 kHz mono")
        << header(32000, 32000, 9, 3, 12) << qint64(32044) << true << qint64(32000) << qint64(1000) << 16000
        << 1;
    QTest::newRow("odd byte count ends on a whole sample")
        << header(3201) << qint64(3245) << true << qint64(3200) << qint64(100) << 16000 << 1;
    QTest::newRow("header only") << header(0) << qint64(44) << true << qint64(0) << qint64(0) << 16000 << 1;
    QTest::newRow("too short") << header(0).left(30) << qint64(30) << false << qint64(0) << qint64(0) << 0
                               << 0;
    QTest::newRow("not RIFF") << QByteArray(44, 'x') << qint64(1000) << false << qint64(0) << qint64(0) << 0
                              << 0;
}

void TestPlayWav::plan()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, fileSize);
    QFETCH(bool, playable);
    QFETCH(qint64, dataBytes);
    QFETCH(qint64, durationMs);
    QFETCH(int, sampleRate);
    QFETCH(int, channels);
    const WavPlaybackPlan p = PlanWavPlayback(head, fileSize);
    QCOMPARE(p.playable, playable);
    if (!playable)
        return;
    QCOMPARE(p.dataBytes, dataBytes);
    QCOMPARE(p.durationMs, durationMs);
    QCOMPARE(p.format.sampleRate(), sampleRate);
    QCOMPARE(p.format.channelCount(), channels);
}

void TestPlayWav::waitsForTheAudioTheFileHolds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint32_t>("waited");

    QTest::newRow("one second + 800 ms") << header(32000) + QByteArray(32000, '\0') << 1800u;
    QTest::newRow("damaged header: only the audio held counts")
        << header(0x7fffffff, 1) + QByteArray(16000, '\0') << 1300u;
    QTest::newRow("no audio: only the margin") << header(0) << 800u;
    QTest::newRow("not a WAV file: at once") << QByteArray("hello") << 0u;
    QTest::newRow("empty file: at once") << QByteArray() << 0u;
}

void TestPlayWav::waitsForTheAudioTheFileHolds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(uint32_t, waited);
    FakeClock clock;
    const QString path = writeFile("a.wav", bytes);
    QVERIFY(PlayWav(path.toUtf8().constData(), *m_stop));
    QCOMPARE(clock.tickCount(), waited);
    QVERIFY(!*m_stop);
}

void TestPlayWav::missingFileFailsAtOnce()
{
    FakeClock clock;
    QVERIFY(!PlayWav("no-such-file.wav", *m_stop));
    QVERIFY(!PlayWav(nullptr, *m_stop));
    QCOMPARE(clock.tickCount(), 0u);
}

void TestPlayWav::standingStopReturnsAtOnce()
{
    FakeClock clock;
    const QString path = writeFile("a.wav", header(32000) + QByteArray(32000, '\0'));
    *m_stop = true;
    QVERIFY(PlayWav(path.toUtf8().constData(), *m_stop));
    QCOMPARE(clock.tickCount(), 0u);
    QVERIFY2(bool(*m_stop), "PlayWav never clears the stop request");
}

void TestPlayWav::stopEndsPlaybackWithinAMillisecond()
{
    StoppingClock clock(300, *m_stop);
    const QString path = writeFile("a.wav", header(320000) + QByteArray(320000, '\0'));
    QVERIFY(PlayWav(path.toUtf8().constData(), *m_stop));
    QCOMPARE(clock.tickCount(), 300u);
    QVERIFY(bool(*m_stop));
}

void TestPlayWav::missingSoundServerIsLoggedOnce()
{
    // This test runs with PULSE_SERVER pointing at no server.
    FakeClock clock;
    const QString path = writeFile("a.wav", header(3200) + QByteArray(3200, '\0'));
    QVERIFY(PlayWav(path.toUtf8().constData(), *m_stop));
    QVERIFY(PlayWav(path.toUtf8().constData(), *m_stop));
    QCOMPARE(clock.tickCount(), 1800u); // both still took their time

    QFile log(m_locations->logFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().count("cannot play sound"), 1);
}

QTEST_GUILESS_MAIN(TestPlayWav)
#include "tst_playwav.moc"
