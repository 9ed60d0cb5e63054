// Decoding music files of every supported format into stereo frames, with the
// volume applied per channel, and refusing what cannot be played.
#include "TestAudio.h"

#include "music/MusicDecoder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cmath>
#include <vector>

namespace {
struct Decoded
{
    qint64 frames = 0;
    double leftRms = 0;
    double rightRms = 0;
    bool error = false;
};

Decoded decodeAll(MusicDecoder &decoder, int left, int right)
{
    Decoded result;
    std::vector<qint16> buffer(2 * 1000);
    double sumLeft = 0, sumRight = 0;
    for (;;) {
        const qint64 got = decoder.readStereo(buffer.data(), 1000, left, right);
        if (got < 0) {
            result.error = true;
            break;
        }
        if (got == 0)
            break;
        for (qint64 i = 0; i < got; ++i) {
            sumLeft += double(buffer[2 * i]) * buffer[2 * i];
            sumRight += double(buffer[2 * i + 1]) * buffer[2 * i + 1];
        }
        result.frames += got;
    }
    if (result.frames > 0) {
        result.leftRms = std::sqrt(sumLeft / result.frames) / 32768;
        result.rightRms = std::sqrt(sumRight / result.frames) / 32768;
    }
    return result;
}
} // namespace

class MusicDecoderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decodesEveryFormatByItsContents_data();
    void decodesEveryFormatByItsContents();
    void appliesTheVolumeOfEachChannel_data();
    void appliesTheVolumeOfEachChannel();
    void rewindStartsOver();
    void refusesWhatCannotBePlayed_data();
    void refusesWhatCannotBePlayed();

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void MusicDecoderTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Amplitude 0.5: a sine's RMS is 0.354.
    QVERIFY(TestAudio::tone(file("stereo.mp3"), 1.0, 0.5, 440, 44100, 2));
    QVERIFY(TestAudio::tone(file("mono.wav"), 1.0, 0.5, 440, 22050, 1));
    QVERIFY(TestAudio::tone(file("stereo.flac"), 1.0, 0.5, 440, 48000, 2));
    QVERIFY(TestAudio::tone(file("mono.ogg"), 1.0, 0.5, 440, 44100, 1));
    QVERIFY(TestAudio::run("ffmpeg", {"-loglevel", "error", "-y", "-i", file("stereo.flac"), "-c:a",
                                      "libopus", file("stereo.opus")}));
    QVERIFY(TestAudio::run("sox", {"-n", "-r", "32000", "-c", "2", "-e", "floating-point", "-b", "32",
                                   file("float.wav"), "synth", "1", "sine", "440", "vol", "0.5"}));
    // The name says nothing: the format is found from the contents.
    QVERIFY(QFile::copy(file("stereo.mp3"), file("music.dat")));

    QFile text(file("list.mp3"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("milk 3.50\nbread 6.00\n");
    text.close();
    QFile empty(file("empty.mp3"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY(QDir(m_dir.path()).mkdir("folder.mp3"));
    QCOMPARE(::mkfifo(QFile::encodeName(file("pipe.mp3")).constData(), 0600), 0);
}

void MusicDecoderTest::decodesEveryFormatByItsContents_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::newRow("mp3") << "stereo.mp3" << 44100 << 2;
    QTest::newRow("wav, mono") << "mono.wav" << 22050 << 1;
    QTest::newRow("flac") << "stereo.flac" << 48000 << 2;
    QTest::newRow("ogg vorbis, mono") << "mono.ogg" << 44100 << 1;
    QTest::newRow("opus") << "stereo.opus" << 48000 << 2;
    QTest::newRow("float wav") << "float.wav" << 32000 << 2;
    QTest::newRow("mp3 under another name") << "music.dat" << 44100 << 2;
}

void MusicDecoderTest::decodesEveryFormatByItsContents()
{
    QFETCH(QString, name);
    QFETCH(int, rate);
    QFETCH(int, channels);

    MusicDecoder decoder;
    QVERIFY2(decoder.open(file(name)), qPrintable(decoder.errorText()));
    QCOMPARE(decoder.sampleRate(), rate);
    QCOMPARE(decoder.fileChannels(), channels);
    // Encoders pad the one second a little (MP3 by up to a frame or two).
    QVERIFY2(decoder.lengthMs() >= 990 && decoder.lengthMs() <= 1100,
             qPrintable(QString::number(decoder.lengthMs())));

    const Decoded all = decodeAll(decoder, 100, 100);
    QVERIFY(!all.error);
    QVERIFY2(qAbs(all.frames - rate) <= rate / 10, qPrintable(QString::number(all.frames)));
    // Both channels carry the tone at its level, mono files too.
    QVERIFY2(qAbs(all.leftRms - 0.354) < 0.03, qPrintable(QString::number(all.leftRms)));
    QVERIFY2(qAbs(all.rightRms - 0.354) < 0.03, qPrintable(QString::number(all.rightRms)));
    // At the end it stays at the end.
    std::vector<qint16> more(200);
    QCOMPARE(decoder.readStereo(more.data(), 100, 100, 100), 0);
}

void MusicDecoderTest::appliesTheVolumeOfEachChannel_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::newRow("full") << 100 << 100;
    QTest::newRow("half") << 50 << 50;
    QTest::newRow("ducked to 3") << 3 << 3;
    QTest::newRow("left only") << 80 << 0;
    QTest::newRow("right only") << 0 << 80;
    QTest::newRow("out of range is clamped") << 250 << -20;
}

void MusicDecoderTest::appliesTheVolumeOfEachChannel()
{
    QFETCH(int, left);
    QFETCH(int, right);
    MusicDecoder decoder;
    QVERIFY(decoder.open(file("stereo.flac")));
    const Decoded all = decodeAll(decoder, left, right);
    const double full = 0.354;
    const double wantLeft = full * qBound(0, left, 100) / 100;
    const double wantRight = full * qBound(0, right, 100) / 100;
    QVERIFY2(qAbs(all.leftRms - wantLeft) < 0.005 + wantLeft * 0.03,
             qPrintable(QString::number(all.leftRms)));
    QVERIFY2(qAbs(all.rightRms - wantRight) < 0.005 + wantRight * 0.03,
             qPrintable(QString::number(all.rightRms)));
}

void MusicDecoderTest::rewindStartsOver()
{
    MusicDecoder decoder;
    QVERIFY(decoder.open(file("stereo.mp3")));
    std::vector<qint16> first(2 * 4000), again(2 * 4000);
    QCOMPARE(decoder.readStereo(first.data(), 4000, 100, 100), 4000);
    decodeAll(decoder, 100, 100);
    QVERIFY(decoder.rewind());
    QCOMPARE(decoder.readStereo(again.data(), 4000, 100, 100), 4000);
    QVERIFY(first == again);
}

void MusicDecoderTest::refusesWhatCannotBePlayed_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << "missing.mp3";
    QTest::newRow("a text file") << "list.mp3";
    QTest::newRow("empty") << "empty.mp3";
    QTest::newRow("a folder") << "folder.mp3";
    // Opening a pipe without a writer would block the player for ever.
    QTest::newRow("a pipe") << "pipe.mp3";
}

void MusicDecoderTest::refusesWhatCannotBePlayed()
{
    QFETCH(QString, name);
    MusicDecoder decoder;
    QVERIFY(decoder.open(file("stereo.mp3")));
    QVERIFY(!decoder.open(file(name)));
    QVERIFY(!decoder.isOpen());
    QVERIFY2(decoder.errorText().contains(file(name)), qPrintable(decoder.errorText()));
    std::vector<qint16> buffer(200);
    QCOMPARE(decoder.readStereo(buffer.data(), 100, 100, 100), -1);
}

QTEST_GUILESS_MAIN(MusicDecoderTest)
#include "tst_MusicDecoder.moc"
