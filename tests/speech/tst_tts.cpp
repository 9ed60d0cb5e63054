/*
 * Tests TTS::TextToSpeech, which turns text into a WAV file, against a scripted engine instead of
 * the real one. kScripted holds plain functions that all read and write the Script reached through
 * g_script. init points g_script at a fresh member Script and installs these calls, and cleanup
 * removes them. The script records each parameter string, text and end hint and serves its blocks
 * one per fetch, so tests can check both the file written and how the engine was driven. A few
 * tests call TTS::sessionParams, TTS::Init and TextPieces::split directly.
 */
#include "common/AppPaths.h"
#include "common/WavHeader.h"
#include "core/AppSettings.h"
#include "speech/TTS.h"
#include "speech/engine/Qtts.h"
#include "speech/engine/TextPieces.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QtEndian>

namespace {

// A scripted engine: what it delivers and what it was asked.
struct Script
{
    // What each engine call returns; 0 means success.
    int loginResult = 0;
    int beginError = 0;
    int putResult = 0;
    QList<QByteArray> blocks; // delivered one per fetch; the last comes with status 2
    int failAtFetch = -1;     // this fetch reports an error (and no data)
    int endResult = 0;

    // What the calls received, recorded for the tests to compare.
    QByteArray loginParams;
    QByteArray sessionParams;
    QByteArray text;
    QList<QByteArray> texts;    // every session's text, in order
    bool echoText = false;      // each session delivers its own text as audio
    QList<QByteArray> endHints; // "<none>" for no hint
    int fetches = 0;
    QString target; // the file TextToSpeech writes
    // Set if the target file existed at any fetch, which would mean it appeared before the audio
    // was complete.
    bool targetSeenMidway = false;
};
// A global because the engine calls are plain function pointers with no context argument.
Script *g_script = nullptr;

int scriptLogin(const char *, const char *, const char *params)
{
    g_script->loginParams = params;
    return g_script->loginResult;
}

const char *scriptBegin(const char *params, int *error)
{
    g_script->sessionParams = params;
    *error = g_script->beginError;
    // Every accepted session gets the same handle.
    return g_script->beginError ? nullptr : "session-1";
}

int scriptPut(const char *, const char *text, unsigned int len, const char *)
{
    // The text is recorded before the length check, so texts that are refused still show up in
    // texts.
    g_script->text = QByteArray(text, len);
    g_script->texts.append(g_script->text);
    // The engine's own limit.
    if (len > kQttsMaxTextBytes)
        return 10113;
    return g_script->putResult;
}

const void *scriptFetch(const char *, unsigned int *len, int *status, int *error)
{
    // In echo mode blocks, failAtFetch and the target check are ignored: each fetch returns the
    // whole text with status 2, so every session is one block.
    if (g_script->echoText) {
        // The session's text comes back as its audio, in one block.
        ++g_script->fetches;
        *len = unsigned(g_script->text.size());
        *status = 2;
        *error = 0;
        return g_script->text.constData();
    }
    // n counts fetches across the whole run and is never reset between sessions.
    const int n = g_script->fetches++;
    g_script->targetSeenMidway |= QFile::exists(g_script->target);
    *len = 0;
    *error = 0;
    *status = 1;
    if (n == g_script->failAtFetch) {
        *error = 10114;
        return nullptr;
    }
    // Past the last block the session ends with no data; with no blocks at all, the first fetch
    // already ends it.
    if (n >= g_script->blocks.size()) {
        *status = 2;
        return nullptr;
    }
    // The last block carries status 2: three blocks give statuses 1, 1 and 2.
    if (n == g_script->blocks.size() - 1)
        *status = 2;
    *len = unsigned(g_script->blocks[n].size());
    return g_script->blocks[n].constData();
}

int scriptEnd(const char *, const char *hints)
{
    g_script->endHints.append(hints ? QByteArray(hints) : QByteArray("<none>"));
    return g_script->endResult;
}

// Login, begin, put, fetch and end, with the sixth entry left null.
const TtsEngineCalls kScripted = {scriptLogin, scriptBegin, scriptPut, scriptFetch, scriptEnd, nullptr};

// Unsigned 32-bit little-endian value at offset; in a WAV header, offset 4 is the RIFF size and
// offset 40 the data size.
quint32 le32(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

} // namespace

class TestTts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writesCanonicalWavWithTrailingSilence();
    void failuresLeaveNoFile_data();
    void failuresLeaveNoFile();
    void failedSynthesisKeepsEarlierFile();
    void missingArgumentsFailBeforeTheEngine();
    void sessionParametersFollowSettingsAndParamFile();
    void loginUsesTheInstallationsApplicationId();
    void longTextIsSpokenInPiecesIntoOneFile();
    void stopEndsTheSynthesisWithoutAFile();
    void piecesAreCutAtSentenceEnds_data();
    void piecesAreCutAtSentenceEnds();

private:
    QString target() const { return m_locations->cacheDir() + "0123456789abcdef0123456789abcdef.wav"; }
    // The temporary UTF-8 array lives until the end of the full expression, so the path pointer
    // stays valid during the call.
    int synthesise() { return TTS::TextToSpeech("欢迎光临", "xiaoyan", target().toUtf8().constData()); }

    TestLocations *m_locations = nullptr;
    Script m_script;
};

// Each test gets fresh locations, default settings and an empty script; the target is set before
// g_script is published.
void TestTts::init()
{
    m_locations = new TestLocations;
    AppSettings::instance().resetToDefaults();
    m_script = Script();
    m_script.target = target();
    g_script = &m_script;
    TTS::setEngineCalls(&kScripted);
}

// The engine calls are removed before g_script is cleared, so nothing can reach a null script.
void TestTts::cleanup()
{
    TTS::setEngineCalls(nullptr);
    g_script = nullptr;
    delete m_locations;
    m_locations = nullptr;
}

// Checks that the audio lands in the file exactly, followed by padding, and that the file appears
// only when complete.
void TestTts::writesCanonicalWavWithTrailingSilence()
{
    // Filled with bytes 1 to 251 so that no audio byte is zero, keeping the trailing silence
    // distinguishable; blocks of 30000, 30000 and 4000.
    QByteArray audio(64000, '\0');
    for (int i = 0; i < audio.size(); ++i)
        audio[i] = char(i % 251 + 1);
    m_script.blocks = {audio.left(30000), audio.mid(30000, 30000), audio.mid(60000)};

    QCOMPARE(synthesise(), 0);

    const QByteArray file = readFile(target());
    // 44 header bytes, 64000 audio bytes and 8000 zero bytes of silence make 72044.
    QCOMPARE(file.size(), 72044);
    QCOMPARE(file.left(44), WavHeader::make(72000));
    // RIFF size is the file size minus 8, 72036; the data size of 72000 includes the silence.
    QCOMPARE(le32(file, 4), 72036u);
    QCOMPARE(le32(file, 40), 72000u);
    QCOMPARE(file.mid(44, 64000), audio);
    QCOMPARE(file.mid(64044), QByteArray(8000, '\0'));

    QCOMPARE(m_script.text, QByteArray("欢迎光临"));
    // The third block carries status 2, so no fourth fetch is made.
    QCOMPARE(m_script.fetches, 3);
    QCOMPARE(m_script.endHints, QList<QByteArray>{"<none>"});
    QVERIFY2(!m_script.targetSeenMidway, "the file must appear only when complete");
    // Only the target remains: no temporary file is left behind.
    QCOMPARE(QDir(m_locations->cacheDir()).entryList(QDir::Files).size(), 1); // no leftovers

    const QByteArray log = readFile(m_locations->logFile());
    QVERIFY(log.contains("TTS::TextToSpeech() ] begin to synth..."));
    QVERIFY(log.contains("get audio, len = 30000, synth_status = 1, ret = 0"));
    QVERIFY(log.contains("get audio, len = 4000, synth_status = 2, ret = 0"));
}

// One row for failure at each stage, with the result expected, the end hints and a log line.
void TestTts::failuresLeaveNoFile_data()
{
    QTest::addColumn<int>("beginError");
    QTest::addColumn<int>("putResult");
    QTest::addColumn<int>("failAtFetch");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<QByteArray>>("endHints");
    QTest::addColumn<QByteArray>("logLine");

    const QList<QByteArray> none{"<none>"};
    // A refused begin gives no session, so no end call is made and the begin error is returned.
    QTest::newRow("session refused") << 10107 << 0 << -1 << 10107 << QList<QByteArray>()
                                     << QByteArray(
                                            "QTTSSessionBegin: qtts begin session failed Error code 10107.");
    // A refused text still ends its session, with the hint "TextPutError".
    QTest::newRow("text refused") << 0 << 10118 << -1 << 10118 << QList<QByteArray>{"TextPutError"}
                                  << QByteArray("QTTSTextPut: qtts put text failed Error code 10118.");
    // A session with no audio at all returns -1 and writes nothing.
    QTest::newRow("no audio at all") << 0 << 0 << -1 << -1 << none
                                     << QByteArray("QTTSSessionEnd: pcmwavhdr.data_size == 0.");
    // A sentence cut off by an engine error would be replayed cut off for good.
    QTest::newRow("fetch fails midway")
        << 0 << 0 << 1 << 10114 << none << QByteArray("get audio, len = 0, synth_status = 1, ret = 10114");
}

void TestTts::failuresLeaveNoFile()
{
    QFETCH(int, beginError);
    QFETCH(int, putResult);
    QFETCH(int, failAtFetch);
    QFETCH(int, result);
    QFETCH(QList<QByteArray>, endHints);
    QFETCH(QByteArray, logLine);
    m_script.beginError = beginError;
    m_script.putResult = putResult;
    m_script.failAtFetch = failAtFetch;
    // Every row except the one with no audio gets two blocks.
    if (QByteArray(QTest::currentDataTag()) != "no audio at all")
        m_script.blocks = {QByteArray(3200, 'a'), QByteArray(3200, 'b')};

    QCOMPARE(synthesise(), result);
    QVERIFY(!QFile::exists(target()));
    QVERIFY(QDir(m_locations->cacheDir()).entryList(QDir::Files).isEmpty());
    QCOMPARE(m_script.endHints, endHints);
    QVERIFY2(readFile(m_locations->logFile()).contains(logLine), logLine.constData());
}

// A failed synthesis must leave an earlier file at the target byte for byte.
void TestTts::failedSynthesisKeepsEarlierFile()
{
    const QByteArray earlier = WavHeader::make(2) + QByteArray(2, 'x');
    writeFile(target(), earlier);
    m_script.blocks = {QByteArray(3200, 'a'), QByteArray(3200, 'b')};
    m_script.failAtFetch = 1;
    QCOMPARE(synthesise(), 10114);
    QCOMPARE(readFile(target()), earlier);

    // The path's folder does not exist: nothing can be written.
    m_script = Script();
    m_script.blocks = {QByteArray(3200, 'a')};
    const QByteArray nowhere = (m_locations->cacheDir() + "missing/x.wav").toUtf8();
    // An unwritable path gives -1, yet the session is still ended without a hint.
    QCOMPARE(TTS::TextToSpeech("你好", "xiaoyan", nowhere.constData()), -1);
    QCOMPARE(m_script.endHints, QList<QByteArray>{"<none>"});
    QVERIFY(readFile(m_locations->logFile()).contains("open file " + nowhere + " error"));
}

// A null text or a null path returns -1 before any session begins, so no session parameters are
// ever recorded.
void TestTts::missingArgumentsFailBeforeTheEngine()
{
    QCOMPARE(TTS::TextToSpeech(nullptr, "xiaoyan", target().toUtf8().constData()), -1);
    QCOMPARE(TTS::TextToSpeech("你好", "xiaoyan", nullptr), -1);
    QVERIFY(m_script.sessionParams.isEmpty());
    QVERIFY(readFile(m_locations->logFile()).contains("params is null!"));
}

// The parameters come from the settings' speed and volume; a non-empty param.txt in the working
// directory is appended after a comma.
void TestTts::sessionParametersFollowSettingsAndParamFile()
{
    AppSettings::instance().speed = 3;
    AppSettings::instance().volume = 7;
    QCOMPARE(TTS::sessionParams("xiaoyu"), QByteArray("vcn=xiaoyu, spd = 3, vol = 7"));

    writeFile("param.txt", "");
    QCOMPARE(TTS::sessionParams("xiaoyu"), QByteArray("vcn=xiaoyu, spd = 3, vol = 7"));

    writeFile("param.txt", "speed = 50");
    QCOMPARE(TTS::sessionParams("xiaoyan"), QByteArray("vcn=xiaoyan, spd = 3, vol = 7,speed = 50"));

    const QByteArray longText = "vol = 2, " + QByteArray(200, 'z');
    writeFile("param.txt", longText);
    // Only the file's first 127 bytes are appended, for a 209-byte file as for any longer one.
    QCOMPARE(TTS::sessionParams("xiaoyan"), "vcn=xiaoyan, spd = 3, vol = 7," + longText.left(127));

    // What the engine receives is exactly that text.
    m_script.blocks = {QByteArray(320, 'a')};
    QCOMPARE(synthesise(), 0);
    QCOMPARE(m_script.sessionParams, "vcn=xiaoyan, spd = 3, vol = 7," + longText.left(127));
}

void TestTts::loginUsesTheInstallationsApplicationId()
{
    // The application id comes from speech.ini in the configuration directory.
    QCOMPARE(TTS::configFilePath(), AppPaths::configDir() + "/speech.ini");

    QCOMPARE(TTS::Init(), 0);
    // With no config file, login gets only the work directory.
    QCOMPARE(m_script.loginParams, QByteArray("work_dir = ."));

    writeFile(TTS::configFilePath(), "appid = 5f3a09c1\n");
    QCOMPARE(TTS::Init(), 0);
    QCOMPARE(m_script.loginParams, QByteArray("appid = 5f3a09c1, work_dir = ."));

    m_script.loginResult = 10107;
    // A failed login makes Init return -1 and is logged with its code.
    QCOMPARE(TTS::Init(), -1);
    QVERIFY(readFile(m_locations->logFile()).contains("TTS::Init() ] MSPLogin failed , Error code 10107."));
}

void TestTts::longTextIsSpokenInPiecesIntoOneFile()
{
    // About 150 KiB: three sessions' worth.
    QByteArray text;
    // Lines are appended until the text is over twice the limit, so two pieces cannot hold it and
    // three are expected.
    for (int i = 0; text.size() <= 2 * int(kQttsMaxTextBytes); ++i)
        text += QStringLiteral("第%1条：今天苹果特价，每斤三块五毛。").arg(i).toUtf8();
    // With echo on, each piece's audio is its own text, so the file's data can be compared with
    // the input.
    m_script.echoText = true;
    QCOMPARE(TTS::TextToSpeech(text.constData(), "xiaoyan", target().toUtf8().constData()), 0);

    QCOMPARE(m_script.texts.size(), 3);
    // Every piece fits the limit and ends at a full stop.
    for (const QByteArray &piece : std::as_const(m_script.texts)) {
        QVERIFY(piece.size() <= int(kQttsMaxTextBytes));
        QVERIFY2(piece.endsWith(QStringLiteral("。").toUtf8()), piece.right(30).constData());
    }
    QCOMPARE(m_script.endHints, QList<QByteArray>(3, "<none>"));
    // All the audio, in order, in one file with one header.
    const QByteArray file = readFile(target());
    // The data size is all the text bytes plus 8000 bytes of silence, added once and not per
    // piece.
    QCOMPARE(file.left(44), WavHeader::make(quint32(text.size()) + 8000));
    QCOMPARE(file.mid(44, text.size()), text);
    QCOMPARE(file.size(), 44 + text.size() + 8000);
    QVERIFY(readFile(m_locations->logFile()).contains("is spoken in 3 pieces"));

    // A failing piece fails the whole text and leaves nothing behind.
    QFile::remove(target());
    m_script = Script();
    m_script.target = target();
    m_script.blocks = {QByteArray(3200, 'a')};
    // Fetch 0 ends the first session with its single block; fetch 1 is the second session's first
    // and fails.
    m_script.failAtFetch = 1; // the second session's first fetch
    // The whole text fails with the failing fetch's error.
    QCOMPARE(TTS::TextToSpeech(text.constData(), "xiaoyan", target().toUtf8().constData()), 10114);
    QVERIFY(!QFile::exists(target()));
    QVERIFY(QDir(m_locations->cacheDir()).entryList(QDir::Files).isEmpty());
}

void TestTts::stopEndsTheSynthesisWithoutAFile()
{
    // 100 blocks of one second each; the stop callback turns true from its fourth call on.
    m_script.blocks = QList<QByteArray>(100, QByteArray(32000, 'a'));
    int asked = 0;
    const auto stopped = [&] { return ++asked > 3; };
    // The stop callback is passed as the fourth argument.
    QCOMPARE(TTS::TextToSpeech("欢迎光临", "xiaoyan", target().toUtf8().constData(), stopped), 10133);
    // Asked after every block: the rest is never fetched.
    QCOMPARE(m_script.fetches, 4);
    QCOMPARE(m_script.endHints, QList<QByteArray>{"<none>"});
    QVERIFY(!QFile::exists(target()));
    QVERIFY(QDir(m_locations->cacheDir()).entryList(QDir::Files).isEmpty());
}

// Rows give the text, the byte limit and the expected pieces; each character and mark here is
// three UTF-8 bytes, so 12 bytes hold four.
void TestTts::piecesAreCutAtSentenceEnds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("fits") << "一二三。四五六。" << 24 << QStringList{"一二三。四五六。"};
    QTest::newRow("sentences packed")
        << "一二。三四。五六。" << 12 << QStringList{"一二。", "三四。", "五六。"};
    // "一。二。" fills 12 bytes, so the third sentence starts a new piece.
    QTest::newRow("two sentences a piece")
        << "一。二。三。四。五。" << 12 << QStringList{"一。二。", "三。四。", "五。"};
    // The dot in 3.5 does not end a sentence; "Price 3.5 now." is 14 bytes, and the next piece
    // keeps its leading space.
    QTest::newRow("ascii marks, decimals stay whole")
        << "Price 3.5 now. Buy! Go?" << 16 << QStringList{"Price 3.5 now.", " Buy! Go?"};
    // A sentence over the limit is cut at its commas.
    QTest::newRow("long sentence at its commas")
        << "一二三，四五六，七八九。十。" << 12 << QStringList{"一二三，", "四五六，", "七八九。", "十。"};
    // With no marks at all, cuts fall between characters: 9 bytes hold three.
    QTest::newRow("no marks at all: between characters")
        << "一二三四五六七" << 9 << QStringList{"一二三", "四五六", "七"};
    // Each character here is four UTF-8 bytes, so 8 bytes hold two, and no pair is ever split.
    QTest::newRow("surrogate pairs stay whole")
        << QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80") << 8
        << QStringList{QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"),
                       QString::fromUtf8("\xF0\x9F\x98\x80")};
    // "一二三\n" is 10 bytes; two of these lines would exceed 12.
    QTest::newRow("line breaks end sentences") << "一二三\n四五六\n"
                                               << 12 << QStringList{"一二三\n", "四五六\n"};
}

void TestTts::piecesAreCutAtSentenceEnds()
{
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(QStringList, pieces);
    // Beyond matching the expected pieces, joining them must give back the exact text, and no
    // piece may exceed the limit.
    const QStringList got = TextPieces::split(text, maxBytes);
    QCOMPARE(got, pieces);
    QCOMPARE(got.join(QString()), text);
    for (const QString &piece : got)
        QVERIFY(piece.toUtf8().size() <= maxBytes);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTts)
#include "tst_tts.moc"
