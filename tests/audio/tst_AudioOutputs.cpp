// What every audio user relies on, for each kind of output this build has:
// written audio is heard on the test server's null sink, a short remainder is
// played out and reported drained, pausing silences without losing the
// place, and destroying the output silences it at once.
#include "../music/SoundMeter.h"

#include "audio/PulseAudioOutput.h"
#include "audio/QtAudioOutput.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

namespace {
constexpr double kSilence = 0.003;

using Factory = std::function<std::unique_ptr<AudioOutput>()>;

// `seconds` of a 440 Hz tone at 0.3 of full scale, 48 kHz stereo 16-bit.
QByteArray tone(double seconds)
{
    const int frames = int(seconds * 48000);
    QByteArray audio(frames * 4, Qt::Uninitialized);
    auto *samples = reinterpret_cast<qint16 *>(audio.data());
    for (int i = 0; i < frames; ++i) {
        const auto value =
            qint16(std::lround(0.3 * 32767 * std::sin(2 * std::numbers::pi * 440 * i / 48000)));
        samples[2 * i] = samples[2 * i + 1] = value;
    }
    return audio;
}

QAudioFormat stereo48k()
{
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Writes what fits of `audio` from `*offset` on; spins the event loop a little.
void feed(AudioOutput &output, const QByteArray &audio, qint64 *offset)
{
    if (*offset < audio.size()) {
        const qint64 written = output.write(audio.constData() + *offset, audio.size() - *offset);
        if (written > 0)
            *offset += written;
    }
}
} // namespace

Q_DECLARE_METATYPE(Factory)

class AudioOutputsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outputsPlayDrainPauseAndStop_data();
    void outputsPlayDrainPauseAndStop();

private:
    SoundMeter m_meter;
};

void AudioOutputsTest::initTestCase()
{
    if (SoundMeter::sinkName().isEmpty())
        QSKIP("needs the test sound server: run under scripts/with-sound.sh");
    QVERIFY(m_meter.start());
}

void AudioOutputsTest::outputsPlayDrainPauseAndStop_data()
{
    QTest::addColumn<Factory>("make");
#ifdef OSTREVAN_HAVE_PULSEAUDIO
    QTest::newRow("PulseAudio") << Factory([] { return std::make_unique<PulseAudioOutput>("test"); });
#endif
    QTest::newRow("Qt Multimedia") << Factory([] { return std::make_unique<QtAudioOutput>(); });
}

void AudioOutputsTest::outputsPlayDrainPauseAndStop()
{
    QFETCH(Factory, make);
    QVERIFY(m_meter.waitForQuiet(kSilence, 10000)); // the previous row's sound dies away

    // A short sound, less than the output's buffer, is played out and drained.
    {
        std::unique_ptr<AudioOutput> output = make();
        QString error;
        QVERIFY2(output->open(stereo48k(), 250, &error), qPrintable(error));
        QVERIFY(!output->failed());
        QVERIFY(output->bufferSize() > 0);
        const QByteArray blip = tone(0.1);
        qint64 offset = 0;
        feed(*output, blip, &offset);
        QCOMPARE(offset, blip.size());
        output->drain();
        QTRY_VERIFY_WITH_TIMEOUT(output->isDrained(), 3000);
        // What the server still held reaches its monitor a moment later;
        // after that nothing more is heard.
        QVERIFY(m_meter.waitForQuiet(kSilence, 3000));
        QVERIFY(m_meter.level(300) < kSilence);
    }

    std::unique_ptr<AudioOutput> output = make();
    QString error;
    QVERIFY2(output->open(stereo48k(), 250, &error), qPrintable(error));
    const QByteArray audio = tone(6);
    qint64 offset = 0;
    // Fed as the music is, until it is heard.
    const auto feedUntilHeard = [&] {
        double loudest = 0;
        QElapsedTimer fed;
        fed.start();
        while (loudest <= 0.1 && fed.elapsed() < 10000) {
            feed(*output, audio, &offset);
            loudest = std::max(loudest, m_meter.level(25));
        }
        return loudest;
    };
    double loudest = feedUntilHeard();
    QVERIFY2(loudest > 0.1, qPrintable(QString::number(loudest)));

    // Paused: silent, nothing more taken; resumed: heard again.
    output->setPaused(true);
    QTest::qWait(100);
    const qint64 pausedAt = offset;
    feed(*output, audio, &offset);
    const double paused = m_meter.level(500);
    QVERIFY2(paused < kSilence, qPrintable(QString::number(paused)));
    QVERIFY2(offset - pausedAt <= output->bufferSize(), "a paused output took more than its buffer");
    output->setPaused(false);
    loudest = feedUntilHeard();
    QVERIFY2(loudest > 0.1, qPrintable(QString::number(loudest)));
    QVERIFY(!output->failed());

    // Destroyed while it plays: silent at once.
    output.reset();
    QTest::qWait(100);
    const double after = m_meter.level(400);
    QVERIFY2(after < kSilence, qPrintable(QString::number(after)));
}

QTEST_GUILESS_MAIN(AudioOutputsTest)
#include "tst_AudioOutputs.moc"
