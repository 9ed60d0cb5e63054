/*
 * Exercises the speech engine's C-style interface end to end: login, a session begun with a
 * parameter string, one text put, repeated audio fetches until the data-end status, and the
 * session's end. synthesise runs one whole session and keeps its 16-bit little-endian audio in a
 * Synthesis, whose sample, peak and rms helpers let tests judge length and loudness at 16000
 * samples a second. drain fetches to the end without keeping the audio, for long texts.
 * initTestCase logs in once, and every session opened by a later test depends on that login, since
 * before it the engine refuses sessions.
 */
#include "speech/engine/EngineParams.h"
#include "speech/engine/EspeakSynth.h"
#include "speech/engine/MspErrors.h"
#include "speech/engine/Qtts.h"
#include "speech/reading/MandarinReader.h"
#include "support/ProcessStatus.h"

#include <QFile>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

// Outcome of one session; error stays at -1 when QTTSSessionBegin fails, because synthesise
// returns before the text is put.
struct Synthesis
{
    int beginError = -1;
    int error = -1;
    int lastStatus = 0;
    int blocks = 0;
    // Set if any single fetch returned over 32000 bytes, which is more than one second of 16-bit
    // audio at 16000 samples a second.
    bool blockTooBig = false;
    QByteArray audio;

    // Two bytes a sample; an odd trailing byte is dropped by the integer division.
    int samples() const { return int(audio.size() / 2); }
    // Reads bytes 2i and 2i+1 as one signed little-endian sample, so i must be below samples().
    qint16 sample(int i) const { return qFromLittleEndian<qint16>(audio.constData() + 2 * i); }
    // Assumes 16000 samples a second: 48000 bytes give 24000 samples, which is 1.5 s.
    double seconds() const { return samples() / 16000.0; }
    // Largest absolute sample, taken in int so that -32768 becomes 32768 without overflowing a
    // qint16; the tests compare it with 32700 to catch clipping.
    int peak() const
    {
        int p = 0;
        for (int i = 0; i < samples(); ++i)
            p = std::max(p, std::abs(int(sample(i))));
        return p;
    }
    // Root mean square of the samples: samples 3 and -4 give sqrt((9 + 16) / 2), about 3.54. Empty
    // audio yields 0 instead of dividing by zero.
    double rms() const
    {
        double sum = 0;
        for (int i = 0; i < samples(); ++i)
            sum += double(sample(i)) * sample(i);
        return samples() ? std::sqrt(sum / samples()) : 0.0;
    }
};

// Runs one whole session the way TTS does.
Synthesis synthesise(const QByteArray &params, const QByteArray &text)
{
    Synthesis s;
    const char *session = QTTSSessionBegin(params.constData(), &s.beginError);
    if (s.beginError != MSP_SUCCESS)
        return s;
    // The length is the UTF-8 byte count, not the character count.
    s.error = QTTSTextPut(session, text.constData(), unsigned(text.size()), nullptr);
    // Stops on any fetch error or on the data-end status; the 100000 guard bounds the loop if
    // neither ever comes.
    for (int guard = 0; s.error == MSP_SUCCESS && guard < 100000; ++guard) {
        unsigned int len = 0;
        const void *data = QTTSAudioGet(session, &len, &s.lastStatus, &s.error);
        // A fetch may return nothing while synthesis is still under way, so only non-empty blocks
        // are counted and kept.
        if (data && len) {
            ++s.blocks;
            s.blockTooBig |= len > 32000;
            s.audio.append(static_cast<const char *>(data), len);
        }
        // lastStatus keeps the last fetch's status, which the tests check for the data-end flag.
        if (s.lastStatus == MSP_TTS_FLAG_DATA_END)
            break;
    }
    // The session is ended after errors as well; its result is not checked here.
    QTTSSessionEnd(session, nullptr);
    return s;
}

const QByteArray kSentence = "欢迎光临本店，今天的苹果每斤三块五。";

// A long announcement of varied sentences, `chars` characters.
QByteArray longText(int chars)
{
    // The sentences are repeated and cut to exactly `chars` characters. Each character here takes
    // three bytes in UTF-8, so longText(1600) is 4800 bytes and longText(20000) is 60000.
    const QString sentences =
        QStringLiteral("各位顾客朋友们大家好，欢迎光临本超市。今天生鲜区的新鲜苹果每斤三块五，"
                       "香蕉每斤两块九毛八，鸡蛋每斤四块二，数量有限，欢迎选购。"
                       "本店营业时间为早上八点到晚上十点，请您合理安排购物时间。");
    QString text;
    while (text.size() < chars)
        text += sentences;
    return text.left(chars).toUtf8();
}

// Fetches a session's audio to its end without keeping it; the bytes fetched.
struct Drained
{
    // The same counters as Synthesis, but without the audio buffer, so that memory growth measures
    // the engine and not the test.
    int error = -1;
    int lastStatus = 0;
    qint64 bytes = 0;
};
// Loops until a fetch reports an error or the data-end status, with no fetch limit; the bytes of
// every returned block are added up.
Drained drain(const char *session)
{
    Drained d;
    for (;;) {
        unsigned int len = 0;
        const void *data = QTTSAudioGet(session, &len, &d.lastStatus, &d.error);
        if (data)
            d.bytes += len;
        // An abort requested through the stop callback shows up here as the fetch error.
        if (d.error != MSP_SUCCESS || d.lastStatus == MSP_TTS_FLAG_DATA_END)
            return d;
    }
}

} // namespace

// QtTest runs these slots in their declared order, after initTestCase.
class TestSpeechEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sessionParameters_data();
    void sessionParameters();
    void loginParameters_data();
    void loginParameters();
    void callsOutOfOrderGiveErrorCodes();
    void synthesisDeliversSixteenKilohertzBlocks();
    void textWithoutSoundDeliversNoAudio();
    void voicesSpeedAndVolumeAreAudible();
    void numbersAreSpokenAsChineseNumerals();
    void localVoiceSpeaksTheFrontEndsReading();
    void unknownVoiceIsAnErrorCode();
    void longTextIsSynthesisedInBoundedMemory();
    void stopEndsALongSynthesisPromptly();
};

void TestSpeechEngine::initTestCase()
{
    // Before any login the engine refuses sessions.
    int error = 0;
    QVERIFY(!QTTSSessionBegin("vcn=xiaoyan", &error));
    QCOMPARE(error, int(MSP_ERROR_NOT_INIT));
    QCOMPARE(MSPLogout(), int(MSP_ERROR_NOT_INIT));
    // Every session in the later tests needs this login to succeed.
    QCOMPARE(MSPLogin(nullptr, nullptr, "appid = 0a1B2c3D, work_dir = ."), int(MSP_SUCCESS));
}

// Each row gives the parameters, the expected parse result and, for successful rows only, the
// voice, speed and volume; error rows carry zeros that are never read.
void TestSpeechEngine::sessionParameters_data()
{
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("voice");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("volume");

    QTest::newRow("as the program writes them")
        << QByteArray("vcn=xiaoyan, spd = 6, vol = 10") << 0 << QByteArray("xiaoyan") << 6 << 10;
    // An empty string yields the defaults: voice xiaoyan, speed 5, volume 5.
    QTest::newRow("defaults") << QByteArray("") << 0 << QByteArray("xiaoyan") << 5 << 5;
    QTest::newRow("later key overrides")
        << QByteArray("vcn=xiaoyan, spd = 6, vol = 10,spd = 2") << 0 << QByteArray("xiaoyan") << 2 << 10;
    QTest::newRow("long names override short ones")
        << QByteArray("vcn=xiaoyan, spd = 6, vol = 10,speed = 3, voice_name = xiaoyu") << 0
        << QByteArray("xiaoyu") << 3 << 10;
    QTest::newRow("unknown keys and stray text ignored")
        << QByteArray("vcn=xiaoyu, spd = 1, vol = 2, rdn = 2, sample_rate = 16000, junk") << 0
        << QByteArray("xiaoyu") << 1 << 2;
    QTest::newRow("param file text with a line break")
        << QByteArray("vcn=xiaoyan, spd = 6, vol = 10,vol = 4\r\n") << 0 << QByteArray("xiaoyan") << 6 << 4;
    // Values are clamped to 0..10: spd 50 becomes 10 and vol -3 becomes 0.
    QTest::newRow("out of range clamps")
        << QByteArray("spd = 50, vol = -3") << 0 << QByteArray("xiaoyan") << 10 << 0;
    // A non-numeric value fails the whole parse instead of falling back to a default.
    QTest::newRow("not a number") << QByteArray("vcn=xiaoyan, spd = fast")
                                  << int(MSP_ERROR_INVALID_PARA_VALUE) << QByteArray() << 0 << 0;
    QTest::newRow("unknown voice") << QByteArray("vcn=xiaofeng, spd = 5") << int(MSP_ERROR_INVALID_PARA_VALUE)
                                   << QByteArray() << 0 << 0;
    QTest::newRow("empty voice") << QByteArray("vcn=, spd = 5") << int(MSP_ERROR_INVALID_PARA_VALUE)
                                 << QByteArray() << 0 << 0;
}

void TestSpeechEngine::sessionParameters()
{
    QFETCH(QByteArray, params);
    QFETCH(int, result);
    EngineParams::Session session;
    QCOMPARE(EngineParams::parseSession(params, &session), result);
    // Voice, speed and volume are fetched only for successful rows.
    if (result != MSP_SUCCESS)
        return;
    QFETCH(QByteArray, voice);
    QFETCH(int, speed);
    QFETCH(int, volume);
    QCOMPARE(session.voiceName, voice);
    QCOMPARE(session.speed, speed);
    QCOMPARE(session.volume, volume);
    // An accepted session also needs its espeakVoice set.
    QVERIFY(session.espeakVoice);
}

// The application id is optional, but if present it must be eight hexadecimal digits: seven
// characters, or a non-hex character, are refused.
void TestSpeechEngine::loginParameters_data()
{
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<int>("result");

    QTest::newRow("id and work dir") << QByteArray("appid = 5f3a09c1, work_dir = .") << 0;
    QTest::newRow("no id") << QByteArray("work_dir = .") << 0;
    QTest::newRow("nothing") << QByteArray() << 0;
    QTest::newRow("id too short") << QByteArray("appid = 5f3a09c, work_dir = .")
                                  << int(MSP_ERROR_INVALID_PARA_VALUE);
    QTest::newRow("id not hexadecimal")
        << QByteArray("appid = 5f3a09cx, work_dir = .") << int(MSP_ERROR_INVALID_PARA_VALUE);
}

void TestSpeechEngine::loginParameters()
{
    QFETCH(QByteArray, params);
    QFETCH(int, result);
    QCOMPARE(MSPLogin(nullptr, nullptr, params.constData()), result);
}

// Unknown handles come first, then one real session is taken through each kind of misuse.
void TestSpeechEngine::callsOutOfOrderGiveErrorCodes()
{
    unsigned int len = 0;
    int status = 0;
    int error = 0;
    // 6 is the UTF-8 byte length of the two-character text.
    QCOMPARE(QTTSTextPut("no-such-session", "你好", 6, nullptr), int(MSP_ERROR_INVALID_HANDLE));
    QVERIFY(!QTTSAudioGet("no-such-session", &len, &status, &error));
    QCOMPARE(error, int(MSP_ERROR_INVALID_HANDLE));
    QCOMPARE(QTTSSessionEnd("no-such-session", nullptr), int(MSP_ERROR_INVALID_HANDLE));
    QCOMPARE(QTTSSessionEnd(nullptr, nullptr), int(MSP_ERROR_INVALID_HANDLE));

    const char *session = QTTSSessionBegin("vcn=xiaoyan", &error);
    QCOMPARE(error, int(MSP_SUCCESS));
    QVERIFY(session);
    QVERIFY(!QTTSAudioGet(session, &len, &status, &error));
    QCOMPARE(error, int(MSP_ERROR_NO_DATA)); // audio before any text
    QCOMPARE(QTTSTextPut(session, nullptr, 4, nullptr), int(MSP_ERROR_INVALID_PARA));
    QCOMPARE(QTTSTextPut(session, "", 0, nullptr), int(MSP_ERROR_NO_DATA));
    // 70000 bytes is over the engine's text limit; the session stays usable, as the next put
    // succeeds.
    const QByteArray huge(70000, 'a');
    QCOMPARE(QTTSTextPut(session, huge.constData(), unsigned(huge.size()), nullptr), int(MSP_ERROR_OVERFLOW));
    QCOMPARE(QTTSTextPut(session, "你好", 6, nullptr), int(MSP_SUCCESS));
    QVERIFY(QTTSAudioGet(session, &len, &status, &error));
    QCOMPARE(error, int(MSP_SUCCESS));
    // Only one text per session: a second put after fetching has begun is refused.
    QCOMPARE(QTTSTextPut(session, "再见", 6, nullptr), int(MSP_ERROR_INVALID_OPERATION));
    const QByteArray ended(session); // the engine's copy of the id goes with the session
    QCOMPARE(QTTSSessionEnd(session, nullptr), int(MSP_SUCCESS));
    // Ending the same session twice reports an invalid handle.
    QCOMPARE(QTTSSessionEnd(ended.constData(), nullptr), int(MSP_ERROR_INVALID_HANDLE));
}

void TestSpeechEngine::synthesisDeliversSixteenKilohertzBlocks()
{
    const Synthesis s = synthesise("vcn=xiaoyan, spd = 5, vol = 10", kSentence);
    QCOMPARE(s.beginError, int(MSP_SUCCESS));
    QCOMPARE(s.error, int(MSP_SUCCESS));
    QCOMPARE(s.lastStatus, int(MSP_TTS_FLAG_DATA_END));
    // Two or more blocks mean the audio is streamed rather than handed over in one piece.
    QVERIFY(s.blocks >= 2);
    QVERIFY(!s.blockTooBig);
    // 17 syllables at an unhurried pace: a few seconds at 16000 samples a second
    // (at eSpeak's own 22050 Hz it would come out a third longer).
    QVERIFY2(s.seconds() > 2.5 && s.seconds() < 7.0, qPrintable(QString::number(s.seconds())));
    QVERIFY2(s.peak() < 32700, "the loudest setting must not clip");
    // An rms above 1000 rules out near-silent output at the loudest setting.
    QVERIFY(s.rms() > 1000);
}

void TestSpeechEngine::textWithoutSoundDeliversNoAudio()
{
    // A lone space has nothing to say: the session still reaches data end, with no blocks at all.
    const Synthesis s = synthesise("vcn=xiaoyan", " ");
    QCOMPARE(s.error, int(MSP_SUCCESS));
    QCOMPARE(s.lastStatus, int(MSP_TTS_FLAG_DATA_END));
    QCOMPARE(s.blocks, 0);
    QVERIFY(s.audio.isEmpty());
}

void TestSpeechEngine::voicesSpeedAndVolumeAreAudible()
{
    const Synthesis female = synthesise("vcn=xiaoyan, spd = 5, vol = 5", kSentence);
    const Synthesis male = synthesise("vcn=xiaoyu, spd = 5, vol = 5", kSentence);
    QVERIFY(!female.audio.isEmpty() && !male.audio.isEmpty());
    // Different voice names must yield different audio.
    QVERIFY(female.audio != male.audio);

    const Synthesis slow = synthesise("vcn=xiaoyan, spd = 0, vol = 5", kSentence);
    const Synthesis fast = synthesise("vcn=xiaoyan, spd = 10, vol = 5", kSentence);
    // Speed 0 must last over 1.3 times the speed-5 reading, and speed 10 under 0.8 times it.
    QVERIFY2(slow.seconds() > 1.3 * female.seconds(), qPrintable(QString::number(slow.seconds())));
    QVERIFY2(fast.seconds() < 0.8 * female.seconds(), qPrintable(QString::number(fast.seconds())));

    const Synthesis quiet = synthesise("vcn=xiaoyan, spd = 5, vol = 0", kSentence);
    const Synthesis loud = synthesise("vcn=xiaoyan, spd = 5, vol = 10", kSentence);
    // Volume 0 is the quietest setting and not mute, and volume 10 has over three times its rms.
    QVERIFY(quiet.rms() > 0);
    QVERIFY2(loud.rms() > 3 * quiet.rms(), qPrintable(QString::number(loud.rms() / quiet.rms())));
    QVERIFY(loud.peak() < 32700);
    const Synthesis loudMale = synthesise("vcn=xiaoyu, spd = 5, vol = 10", kSentence);
    QVERIFY(loudMale.peak() < 32700);
}

void TestSpeechEngine::numbersAreSpokenAsChineseNumerals()
{
    // eSpeak varies its voice slightly from one utterance to the next, so the
    // readings are compared by length: a left-out syllable is over 0.1 s.
    const QByteArray params = "vcn=xiaoyan, spd = 5, vol = 5";
    // Each case holds the text with digits, the reading spelled out, and a misreading with at
    // least one syllable missing.
    const struct
    {
        QByteArray digits, spelled, misread;
    } cases[] = {
        {"共105元", "共一百零五元", "共一百五元"},
        {"重3.5公斤", "重三点五公斤", "重三五公斤"},
        // A discount is said the shop way: 8.5折 八五折.
        {"打8.5折", "打八五折", "打八折"},
        {"增长50%", "增长百分之五十", "增长五十"},
    };
    for (const auto &c : cases) {
        const double digits = synthesise(params, c.digits).seconds();
        const double spelled = synthesise(params, c.spelled).seconds();
        const double misread = synthesise(params, c.misread).seconds();
        // The digits must last as long as the spelling, within 0.02 s, and over 0.1 s longer than
        // the misreading: 2.00 s, spelled 2.01 s and misread 1.85 s passes.
        QVERIFY2(std::fabs(digits - spelled) < 0.02 && digits > misread + 0.1,
                 qPrintable(QStringLiteral("%1: %2 s, spelled %3 s, misread %4 s")
                                .arg(QString::fromUtf8(c.digits))
                                .arg(digits)
                                .arg(spelled)
                                .arg(misread)));
    }
}

void TestSpeechEngine::unknownVoiceIsAnErrorCode()
{
    int error = 0;
    QVERIFY(!QTTSSessionBegin("vcn=nobody", &error));
    QCOMPARE(error, int(MSP_ERROR_INVALID_PARA_VALUE));
    // A null error pointer is accepted, and the session is still refused.
    QVERIFY(!QTTSSessionBegin("vcn=xiaoyan, vol = loud", nullptr));
}

void TestSpeechEngine::localVoiceSpeaksTheFrontEndsReading()
{
    // The engine hands eSpeak NG the front end's toned pinyin: its audio is
    // that of the pinyin, and not that of eSpeak reading the text itself (a
    // phone number as a quantity, 2024 as 二千二十四, 8:00 as 八 零零). eSpeak
    // varies slightly between utterances, so lengths are compared.
    const QByteArray params = "vcn=xiaoyan, spd = 5, vol = 5";
    // The voice is built with the speed-5 and volume-5 conversions the session parameters ask for,
    // so its output can be compared with the engine's.
    EspeakSynth::Voice voice;
    voice.name = "cmn-latn-pinyin+f2";
    voice.rate = EngineParams::espeakRate(5);
    voice.amplitude = EngineParams::espeakAmplitude(5);
    voice.pitch = EngineParams::espeakPitch(5);
    for (const char *text : {"电话13812345678", "2024年12月15日", "8:00到22:00"}) {
        const QString reading = MandarinReader::shared().speakable(QString::fromUtf8(text));
        // A reading that starts with a lowercase letter is romanised text, not characters or
        // digits.
        QVERIFY2(!reading.isEmpty() && reading[0].isLower(), qPrintable(reading));
        std::vector<int16_t> pinyin;
        QCOMPARE(EspeakSynth::synthesise(reading.toUtf8(), voice, &pinyin), int(MSP_SUCCESS));
        std::vector<int16_t> characters;
        QCOMPARE(EspeakSynth::synthesise(QByteArray(text), voice, &characters), int(MSP_SUCCESS));
        const Synthesis engine = synthesise(params, text);
        QCOMPARE(engine.error, int(MSP_SUCCESS));
        std::vector<int16_t> got(size_t(engine.samples()));
        for (int i = 0; i < engine.samples(); ++i)
            got[size_t(i)] = engine.sample(i);
        // Both engine and eSpeak sample counts are divided by the same rate.
        const auto seconds = [](size_t samples) { return double(samples) / EspeakSynth::kOutputRate; };
        QVERIFY2(std::fabs(seconds(got.size()) - seconds(pinyin.size())) < 0.02 &&
                     std::fabs(seconds(got.size()) - seconds(characters.size())) > 0.1,
                 qPrintable(QStringLiteral("%1: %2 s, the pinyin %3 s, the text itself %4 s")
                                .arg(QString::fromUtf8(text))
                                .arg(seconds(got.size()))
                                .arg(seconds(pinyin.size()))
                                .arg(seconds(characters.size()))));
    }
}

// Measures the peak growth of resident memory while a long text is synthesised and fetched.
void TestSpeechEngine::longTextIsSynthesisedInBoundedMemory()
{
    // Warmed up: the voice and the reading dictionary are loaded once.
    QCOMPARE(synthesise("vcn=xiaoyan, spd = 6", kSentence).error, int(MSP_SUCCESS));
    // The peak from here on (the kernel sets VmHWM back to VmRSS on "5").
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // False where the file cannot be opened or written; the memory bound is then skipped further
    // down.
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    // Resident memory after warm-up, in kB, the baseline for the growth.
    const qint64 before = processStatusKb("VmRSS");
    QVERIFY(before > 0);

    // Several minutes of speech: held whole, its samples at eSpeak's rate,
    // resampled and converted came to well over 100 MB.
    const QByteArray text = longText(1600);
    int error = 0;
    const char *session = QTTSSessionBegin("vcn=xiaoyan, spd = 6", &error);
    QCOMPARE(error, int(MSP_SUCCESS));
    QCOMPARE(QTTSTextPut(session, text.constData(), unsigned(text.size()), nullptr), int(MSP_SUCCESS));
    const Drained d = drain(session);
    QCOMPARE(QTTSSessionEnd(session, nullptr), int(MSP_SUCCESS));
    QCOMPARE(d.error, int(MSP_SUCCESS));
    // 32000 bytes a second: 9,600,000 bytes give 300 s, which is 5.0 minutes.
    const double minutes = d.bytes / 32000.0 / 60.0;
    // Peak resident memory since the reset, minus the baseline, in MB.
    const qint64 grownMb = (processStatusKb("VmHWM") - before) / 1024;
    qInfo("%.1f minutes of speech, peak resident memory %lld MB above the start", minutes, grownMb);
    // Checked before the skips, so the text's length is verified even when the memory bound cannot
    // be.
    QVERIFY2(minutes > 4.0, qPrintable(QString::number(minutes)));
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("under AddressSanitizer freed memory stays in its quarantine");
#endif
    if (!peakReset)
        QSKIP("the peak of resident memory cannot be reset here");
    QVERIFY2(grownMb < 40, qPrintable(QString::number(grownMb)));
}

void TestSpeechEngine::stopEndsALongSynthesisPromptly()
{
    // A text of well over an hour if it ran to its end.
    const QByteArray text = longText(20000);
    int error = 0;
    const char *session = QTTSSessionBegin("vcn=xiaoyu", &error);
    QCOMPARE(error, int(MSP_SUCCESS));
    QCOMPARE(QTTSTextPut(session, text.constData(), unsigned(text.size()), nullptr), int(MSP_SUCCESS));
    // asked is bumped by the fetching thread and read by this one, and stop is written here and
    // read there, hence atomics.
    std::atomic<int> asked{0};
    std::atomic<bool> stop{false};
    // The callback is registered after the text is put and before any fetch.
    QCOMPARE(QTTSSessionSetStop(session,
                                [&] {
                                    ++asked;
                                    return stop.load();
                                }),
             int(MSP_SUCCESS));
    Drained d;
    // drain runs on its own thread so that this thread can set stop and poll with the QTRY macros.
    std::unique_ptr<QThread> fetching(QThread::create([&] { d = drain(session); }));
    fetching->start();
    // Stopped once the synthesis is well under way.
    QTRY_VERIFY_WITH_TIMEOUT(asked > 50, 30000);
    stop = true;
    // The fetching thread must finish within 5 s of the stop.
    QTRY_VERIFY_WITH_TIMEOUT(fetching->isFinished(), 5000);
    QCOMPARE(d.error, int(MSP_ERROR_ABORTED));
    // Fewer bytes than 30 minutes of audio: 32000 × 60 × 30.
    QVERIFY2(d.bytes < 32000LL * 60 * 30, qPrintable(QString::number(d.bytes)));
    // An aborted session is still ended normally.
    QCOMPARE(QTTSSessionEnd(session, nullptr), int(MSP_SUCCESS));

    // The engine is ready for the next text at once.
    const Synthesis next = synthesise("vcn=xiaoyan", kSentence);
    QCOMPARE(next.error, int(MSP_SUCCESS));
    QVERIFY(next.seconds() > 2.5);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSpeechEngine)
#include "tst_speechengine.moc"
