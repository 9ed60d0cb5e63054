/*
 * Tests the speech worker Speake and the cache, cloud-tool and history helpers it uses, with a
 * fake engine and a fake clock so that synthesis, playback and waiting can be checked without
 * sound or real time. Each test queues items with SpeakAudio or insertItems and then calls
 * Worker::drain, which queues a marker pause and waits for its finish report; by then everything
 * queued earlier has been worked through. The test then reads the fake engine's lists of syntheses
 * and plays, the finish reports with their clock ticks, the notices, the log file and the cache
 * directory. init gives each test fresh locations and default settings, and cleanup deletes
 * whatever clock the test stored in m_clock before the locations. Cloud tests install a shell
 * script as the cloud tool, and its effects show as files in the working directory.
 */
#include "common/AppPaths.h"
#include "common/StopRequest.h"
#include "common/WavHeader.h"
#include "core/AnnouncementLength.h"
#include "core/AppSettings.h"
#include "core/TroubleBoard.h"
#include "core/VoiceTable.h"
#include "history/PlayHistory.h"
#include "settings/CleanCacheFiles.h"
#include "speech/CloudBackoff.h"
#include "speech/CloudSetup.h"
#include "speech/CloudTool.h"
#include "speech/CloudToolRegistry.h"
#include "speech/Speake.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechEngine.h"
#include "support/FakeClock.h"
#include "support/StoppingClock.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// A recording with a header for audioBytes bytes of audio followed by that many filler bytes; the
// default gives 3200 audio bytes, which the cache accepts as a usable recording.
QByteArray someWav(int audioBytes = 3200)
{
    return WavHeader::make(quint32(audioBytes)) + QByteArray(audioBytes, '\x11');
}

// Stands in for synthesis and playback, and records what the worker asked.
class FakeEngine : public SpeechEngine
{
public:
    // One textToSpeech call as the worker made it: the text, the voice name handed to the engine
    // and the target path, all as raw bytes.
    struct Synthesis
    {
        QByteArray text, voice, path;
    };

    // Counts initialisations so a test can check that the worker initialises the engine once,
    // however many items it speaks.
    int init() override
    {
        QMutexLocker lock(&m_lock);
        ++m_inits;
        return 0;
    }

    // The hook runs before the mutex is taken, so it runs outside the lock; the hooks used here
    // clean the cache or raise the stop request. The call is then recorded before any file is
    // written, so a failed synthesis still counts in syntheses().
    int textToSpeech(const QByteArray &text, const QByteArray &voice, const QByteArray &path,
                     const StopRequest &) override
    {
        if (duringSynthesis)
            duringSynthesis();
        QMutexLocker lock(&m_lock);
        m_syntheses.append({text, voice, path});
        // With a size set, free space decides: if the target directory has less room than
        // recordingBytes, -1 is returned and nothing is written; otherwise a file of exactly
        // recordingBytes bytes is written and result is returned.
        if (recordingBytes > 0) {
            // A disk with little room: the recording is written only when it fits.
            if (SpeechCache::freeBytes(QFileInfo(QString::fromUtf8(path)).absolutePath()) < recordingBytes)
                return -1;
            // The header takes 44 bytes, so for recordingBytes of 20000 this writes 19956 audio
            // bytes and the file on disk is 20000 bytes.
            writeFile(QString::fromUtf8(path), someWav(recordingBytes - 44));
            return result;
        }
        // Without a size, a file is written only when result is 0, so a failing code leaves no
        // cache file and the following play finds nothing.
        if (result == 0)
            writeFile(QString::fromUtf8(path), someWav());
        return result;
    }

    // Records the path and whether the stop request stood, and returns whether the file exists; it
    // returns at once, so playback takes no clock time.
    bool playWav(const QByteArray &path, const StopRequest &stop) override
    {
        QMutexLocker lock(&m_lock);
        m_plays.append(path);
        // A playback that starts under a stop request is cut at once.
        m_cut.append(bool(stop));
        return QFile::exists(QString::fromUtf8(path));
    }

    int inits() const
    {
        QMutexLocker lock(&m_lock);
        return m_inits;
    }
    QList<Synthesis> syntheses() const
    {
        QMutexLocker lock(&m_lock);
        return m_syntheses;
    }
    QList<QByteArray> plays() const
    {
        QMutexLocker lock(&m_lock);
        return m_plays;
    }
    // For each playback, whether a stop request stood when it began.
    QList<bool> cut() const
    {
        QMutexLocker lock(&m_lock);
        return m_cut;
    }

    // What textToSpeech returns; tests set nonzero codes such as 10107, 10111 or -1 to make
    // synthesis fail, and 0 restores success.
    std::atomic<int> result{0};
    // When set, each recording is this large and needs that much free space.
    std::atomic<int> recordingBytes{0};
    // Runs on the worker's thread as a synthesis begins.
    std::function<void()> duringSynthesis;

private:
    // Mutable so the const accessors can lock it; the lists are filled on the worker's thread and
    // read on the test's thread.
    mutable QMutex m_lock;
    int m_inits = 0;
    QList<Synthesis> m_syntheses;
    QList<QByteArray> m_plays;
    QList<bool> m_cut;
};

// A worker with a fake engine whose finish reports are recorded with the
// clock reading at the moment they were emitted.
struct Worker
{
    // Members are built in declaration order, so engine exists before speake takes ownership of it
    // through the unique_ptr; engine stays as a plain pointer for the checks.
    Worker() : engine(new FakeEngine), speake(std::unique_ptr<SpeechEngine>(engine))
    {
        // A direct connection runs this on the worker's thread as the signal is emitted, so the
        // tick recorded is the clock reading at that moment, not when some event loop gets round
        // to it; the lock is needed because the test thread reads these lists meanwhile.
        QObject::connect(
            &speake, &Speake::ActionFinished, &speake,
            [this](int index) {
                QMutexLocker lock(&reportLock);
                reports.append(index);
                reportTicks.append(Clock::instance().tickCount());
            },
            Qt::DirectConnection);
        // Notices are kept the same way; an empty text is how the worker withdraws a notice, which
        // the recovery checks look for.
        QObject::connect(
            &speake, &Speake::noticeChanged, &speake,
            [this](const QString &text) {
                QMutexLocker lock(&reportLock);
                noticeTexts.append(text);
            },
            Qt::DirectConnection);
    }

    // Every notice the worker showed, in order.
    QStringList notices() const
    {
        QMutexLocker lock(&reportLock);
        return noticeTexts;
    }

    QList<int> reported() const
    {
        QMutexLocker lock(&reportLock);
        return reports;
    }
    // value() gives 0 for an index with no report yet instead of failing.
    uint32_t tickOfReport(int i) const
    {
        QMutexLocker lock(&reportLock);
        return reportTicks.value(i);
    }

    // Queues a marker item and waits until it is reported: everything queued
    // before it has then been worked through.
    bool drain()
    {
        // Counts the markers already reported, so a second drain waits for its own marker and not
        // for an earlier one.
        const qsizetype markers = reported().count(kMarker);
        // A pause item (type 1) of "0" ms with reporting on: it adds no clock time and always
        // gives a report.
        speake.SpeakAudio(kMarker, 1, "0", true);
        // The thread is started on the first drain, so items, stops and deletions set up before it
        // are all in place before the worker takes anything.
        if (!speake.isRunning())
            speake.start();
        // Processes events while waiting, for at most 20 s; false means the marker was never
        // reported.
        return QTest::qWaitFor([&] { return reported().count(kMarker) > markers; }, 20000);
    }
    // The reports without the marker.
    QList<int> reportedItems() const
    {
        QList<int> r = reported();
        r.removeAll(kMarker);
        return r;
    }

    // An index no test gives its own items, so reportedItems can strip the markers out.
    static constexpr int kMarker = 0x02FFFFFF;
    FakeEngine *engine; // owned by speake
    Speake speake;
    // Guards the three lists below, which the direct connections fill from the worker's thread.
    mutable QMutex reportLock;
    QList<int> reports;
    QList<uint32_t> reportTicks;
    QStringList noticeTexts;
};

} // namespace

// Each *_data slot supplies the rows for the test slot of the same name.
class TestSpeake : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deleteRecordRemovesOnlyTheFirstMatch();
    void pauseItems_data();
    void pauseItems();
    void stopRequestEndsPauseAndIsCleared();
    void stopCutsOnlyWhatWasQueuedBeforeIt_data();
    void stopCutsOnlyWhatWasQueuedBeforeIt();
    void insertedItemsGoAheadOfTheQueue_data();
    void insertedItemsGoAheadOfTheQueue();
    void uncachedTextIsSynthesisedUnderItsMd5Name();
    void cachedTextNeverCallsTheEngine_data();
    void cachedTextNeverCallsTheEngine();
    void brokenCacheFileIsSynthesisedAgain();
    void failedSynthesisStillReports();
    void unknownVoiceCodesFallBackToTheDefaultVoice_data();
    void unknownVoiceCodesFallBackToTheDefaultVoice();
    void failuresAreLoggedOnceAndShown_data();
    void failuresAreLoggedOnceAndShown();
    void fullCacheDisk_data();
    void fullCacheDisk();
    void otherItemTypesAreDropped();
    void cachePrunedAtStart_data();
    void cachePrunedAtStart();
    void cacheTrimmedWhileRunning_data();
    void cacheTrimmedWhileRunning();
    void trimKeepsWithinBothLimits_data();
    void trimKeepsWithinBothLimits();
    void stopEndsTheThread();

    void cloudSpeedArgument_data();
    void cloudSpeedArgument();
    void cloudToolWritesTheCacheFile();
    void cloudToolEndedByCacheCleaningLeavesNoPartialFile();
    void cloudToolMissingOrUnwritableTextFileStillReports();
    void shutDownEndsTheCloudToolAndTheThread();
    void recordingOutdatedByACleaningIsNotKept();
    void finishedItemsAreRecordedInTheHistory();
    void textLongerThanAnAnnouncementIsRefused();
    void longLocalSynthesisEndsAtStopAndAtShutDown_data();
    void longLocalSynthesisEndsAtStopAndAtShutDown();
    void failingCloudVoiceIsSpokenByTheLocalVoice_data();
    void failingCloudVoiceIsSpokenByTheLocalVoice();
    void cloudOutageIsToldOnceAndNeverShadowsTheCloudRecording();

private:
    // A stand-in cloud tool: a shell script in the program directory.
    void installCloudTool(const QByteArray &body);

    // Made in init and deleted in cleanup; gives the cache, data, program and work directories and
    // the log file that the tests read.
    TestLocations *m_locations = nullptr;
    // Set only by tests that need a clock; cleanup deletes it, and deleting a null pointer does
    // nothing.
    FakeClock *m_clock = nullptr;
};

// Settings are reset so that a voice, speed or volume set by one test does not carry into the
// next.
void TestSpeake::init()
{
    m_locations = new TestLocations;
    AppSettings::instance().resetToDefaults();
}

void TestSpeake::cleanup()
{
    // The clock goes before the locations it was created under.
    delete m_clock;
    m_clock = nullptr;
    delete m_locations;
    m_locations = nullptr;
}

// Writes a sh script at the program path the worker starts; beside it goes voice.wav with 6400
// audio bytes, which scripts copy with cp "$(dirname "$0")/voice.wav" "$1" to act as a cloud
// recording.
void TestSpeake::installCloudTool(const QByteArray &body)
{
    const QString path = CloudTool::programPath();
    writeFile(path, "#!/bin/sh\n" + body);
    // Adds execute bits to the permissions the new file got; without them the script could not be
    // started as a program.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    writeFile(m_locations->programDir() + "/voice.wav", someWav(6400));
}

void TestSpeake::deleteRecordRemovesOnlyTheFirstMatch()
{
    // DeleteRecord(1) takes out the first queued item with index 1 only: the queue 1/"10", 2/"20",
    // 1/"30" becomes 2/"20", 1/"30"; an index that is not queued changes nothing. The worker has
    // not started yet, so queuedItems shows the queue as it was built.
    m_clock = new FakeClock;
    Worker w;
    w.speake.SpeakAudio(1, 1, "10", true);
    w.speake.SpeakAudio(2, 1, "20", true);
    w.speake.SpeakAudio(1, 1, "30", true);
    w.speake.DeleteRecord(1);
    w.speake.DeleteRecord(77); // no such item: nothing happens

    const QList<SpeechItem> queued = w.speake.queuedItems();
    QCOMPARE(queued.size(), 2);
    QCOMPARE(queued[0].content, QString("20"));
    QCOMPARE(queued[1].index, 1);
    QCOMPARE(queued[1].content, QString("30"));

    QVERIFY(w.drain());
    QCOMPARE(w.reportedItems(), (QList<int>{2, 1}));
}

// A pause item holds its milliseconds as text. The expected tick of the marker's report is one
// past the pause, 1501 for "1500", and 0 for content that is not a positive number, which pauses
// for nothing.
void TestSpeake::pauseItems_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("report");
    QTest::addColumn<uint32_t>("waited");

    QTest::newRow("1500 ms") << "1500" << true << 1501u;
    QTest::newRow("1500 ms, no report") << "1500" << false << 1501u;
    QTest::newRow("abc") << "abc" << true << 0u;
    QTest::newRow("-5") << "-5" << true << 0u;
    QTest::newRow("0") << "0" << true << 0u;
    QTest::newRow("empty") << "" << true << 0u;
}

void TestSpeake::pauseItems()
{
    QFETCH(QString, content);
    QFETCH(bool, report);
    QFETCH(uint32_t, waited);
    m_clock = new FakeClock;
    Worker w;
    // The report flag decides whether this item is reported; the marker after it is reported
    // either way.
    w.speake.SpeakAudio(0x01000003, 1, content, report);
    QVERIFY(w.drain());
    QCOMPARE(w.reportedItems(), report ? QList<int>{0x01000003} : QList<int>{});
    // The marker's report comes right after the pause.
    QCOMPARE(w.tickOfReport(w.reported().size() - 1), waited);
    // A pause plays nothing.
    QVERIFY(w.engine->plays().isEmpty());
}

// With the StoppingClock built from 200 and the worker's stop request, the 100000 ms pause is
// expected to end and report at tick 200, and the request to be cleared afterwards.
void TestSpeake::stopRequestEndsPauseAndIsCleared()
{
    Worker w;
    // The clock is made after the Worker because it needs the stop request of that worker.
    m_clock = new StoppingClock(200, w.speake.stopRequest());
    w.speake.SpeakAudio(5, 1, "100000", true);
    QVERIFY(w.drain());
    QCOMPARE(w.reportedItems(), QList<int>{5});
    QCOMPARE(w.tickOfReport(0), 200u);
    QVERIFY2(!w.speake.stopRequest(), "a pause item clears the stop request");

    // A stop raised before a pause was queued is not that pause's business:
    // the pause is waited out, and the stale request is cleared.
    delete m_clock;
    // A fresh FakeClock, so the next pause is timed from this clock's start.
    m_clock = new FakeClock;
    // The stop is raised while the worker is idle, before the pause it must not cut is queued.
    w.speake.stopRequest() = true;
    w.speake.SpeakAudio(6, 1, "500", true);
    QVERIFY(w.drain());
    QCOMPARE(w.reportedItems(), (QList<int>{5, 6}));
    // Report 2 is item 6 (reports run 5, marker, 6, marker): the full 500 ms pause was waited,
    // giving tick 501 on the new clock.
    QCOMPARE(w.tickOfReport(2), 501u);
    QVERIFY(!w.speake.stopRequest());
}

void TestSpeake::stopCutsOnlyWhatWasQueuedBeforeIt_data()
{
    // What happens, in order, before the worker takes its first item: "stop"
    // is a mode's Pause, a number queues that text item.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<bool>>("cut"); // per text item, in order
    // A stop cuts each text item queued before it and none queued after; in "two stops" items 1
    // and 2 are cut and 3 is not, and a "play" that clears the request leaves nothing cut.
    QTest::newRow("stop while idle, then a text") << QStringList{"stop", "1"} << QList<bool>{false};
    QTest::newRow("text, then stop") << QStringList{"1", "stop"} << QList<bool>{true};
    QTest::newRow("two before, one after")
        << QStringList{"1", "2", "stop", "3"} << QList<bool>{true, true, false};
    QTest::newRow("two stops") << QStringList{"1", "stop", "2", "stop", "3"}
                               << QList<bool>{true, true, false};
    QTest::newRow("stop withdrawn by a play")
        << QStringList{"1", "stop", "play", "2"} << QList<bool>{false, false};
}

void TestSpeake::stopCutsOnlyWhatWasQueuedBeforeIt()
{
    QFETCH(QStringList, events);
    QFETCH(QList<bool>, cut);
    m_clock = new FakeClock;
    Worker w;
    QList<int> items;
    for (const QString &event : events) {
        if (event == "stop") {
            w.speake.stopRequest() = true;
        } else if (event == "play") {
            w.speake.stopRequest() = false;
        } else {
            // Each text gets its recording in the cache first, so the worker plays it without
            // synthesis and the only thing checked is whether the stop stood when playback began.
            const QString text = QStringLiteral("第%1句").arg(event);
            writeFile(SpeechCache::filePath(text), someWav());
            // Type 0 is a text item; the event's number is both its index and part of its text.
            w.speake.SpeakAudio(event.toInt(), 0, text, true);
            items << event.toInt();
        }
    }
    QVERIFY(w.drain());
    QCOMPARE(w.reportedItems(), items);
    QCOMPARE(w.engine->cut(), cut);
}

void TestSpeake::insertedItemsGoAheadOfTheQueue_data()
{
    // Before the worker takes its first item: "n" queues item n, "in" inserts
    // it, "dn" deletes it, "stop" raises the stop request, "play" withdraws it.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QList<bool>>("cut");

    // Inserted items go ahead of the queued ones but behind earlier inserts, in the order
    // inserted: 1, i2, i3, 4, i5 are taken as 2, 3, 5, 1, 4.
    QTest::newRow("ahead of the queue, in order")
        << QStringList{"1", "2", "i3", "i4"} << QList<int>{3, 4, 1, 2}
        << QList<bool>{false, false, false, false};
    QTest::newRow("after earlier inserts")
        << QStringList{"1", "i2", "i3", "4", "i5"} << QList<int>{2, 3, 5, 1, 4}
        << QList<bool>{false, false, false, false, false};
    // Deleting inserted item 2 leaves 3 at the front and the later insert 4 right behind it, then
    // the queued 1.
    QTest::newRow("a deleted insert leaves no gap")
        << QStringList{"1", "i2", "i3", "d2", "i4"} << QList<int>{3, 4, 1}
        << QList<bool>{false, false, false};
    // Taking the inserted item must not withdraw a stop that still has
    // queued items to cut.
    QTest::newRow("stop over the queue")
        << QStringList{"1", "2", "stop", "i3"} << QList<int>{3, 1, 2} << QList<bool>{true, true, true};
    // The stop came before any item was queued, so neither the inserted 3 nor the later 1 is cut.
    QTest::newRow("stop over nothing")
        << QStringList{"stop", "i3", "1"} << QList<int>{3, 1} << QList<bool>{false, false};
    QTest::newRow("stop withdrawn") << QStringList{"1", "stop", "play", "i2"} << QList<int>{2, 1}
                                    << QList<bool>{false, false};
}

void TestSpeake::insertedItemsGoAheadOfTheQueue()
{
    QFETCH(QStringList, events);
    QFETCH(QList<int>, order);
    QFETCH(QList<bool>, cut);
    m_clock = new FakeClock;
    Worker w;
    for (const QString &event : events) {
        if (event == "stop") {
            w.speake.stopRequest() = true;
        } else if (event == "play") {
            w.speake.stopRequest() = false;
        } else if (event.startsWith('d')) {
            w.speake.DeleteRecord(event.mid(1).toInt());
        } else {
            const bool insert = event.startsWith('i');
            const int index = (insert ? event.mid(1) : event).toInt();
            const QString text = QStringLiteral("第%1句").arg(index);
            writeFile(SpeechCache::filePath(text), someWav());
            // An inserted item is built directly as a Speak item with reporting on; the queued
            // kind goes through SpeakAudio with type 0.
            if (insert)
                w.speake.insertItems({SpeechItem{index, SpeechItem::Speak, text, true, 0, QString()}});
            else
                w.speake.SpeakAudio(index, 0, text, true);
        }
    }
    QVERIFY(w.drain());
    QCOMPARE(w.reportedItems(), order);
    QCOMPARE(w.engine->cut(), cut);
}

// The cache name is the hex MD5 of the UTF-8 text plus ".wav" in the cache directory, so the same
// text from two modes shares one recording: one synthesis, two plays of the same file and one
// engine initialisation.
void TestSpeake::uncachedTextIsSynthesisedUnderItsMd5Name()
{
    m_clock = new FakeClock;
    // The setting carries a prefix; the engine is expected to get only the part after the
    // underscore.
    AppSettings::instance().setYusheng("xf_xiaoyu");
    const QString text = QStringLiteral("欢迎光临, .");
    const QString expected = m_locations->cacheDir() +
                             QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex() +
                             ".wav";
    QCOMPARE(SpeechCache::filePath(text), expected);

    Worker w;
    w.speake.SpeakAudio(7, 0, text, true);
    w.speake.SpeakAudio(0x01000005, 0, text, true); // the same text from another mode
    QVERIFY(w.drain());

    QCOMPARE(w.reportedItems(), (QList<int>{7, 0x01000005}));
    const QList<FakeEngine::Synthesis> syntheses = w.engine->syntheses();
    QCOMPARE(syntheses.size(), 1);
    QCOMPARE(syntheses[0].text, text.toUtf8());
    QCOMPARE(syntheses[0].voice, QByteArray("xiaoyu"));
    QCOMPARE(syntheses[0].path, expected.toUtf8());
    QCOMPARE(w.engine->plays(), (QList<QByteArray>{expected.toUtf8(), expected.toUtf8()}));
    QCOMPARE(w.engine->inits(), 1);

    // The log writes the index in hex without "0x", "1000005" for 0x01000005, and the engine's
    // return is logged once, for the single synthesis.
    const QByteArray log = readFile(m_locations->logFile());
    QVERIFY(log.contains("Speake::run() ] Init"));
    QVERIFY(log.contains("index = 1000005, type = 0, content = 欢迎光临, ."));
    QVERIFY(log.contains("file: " + expected.toUtf8()));
    QCOMPARE(log.count("TTS::TextToSpeech return 0"), 1);
}

// Each row is a different voice setting, including a cloud voice and an unusable one; with the
// recording already cached, none of them reaches the engine or the cloud tool.
void TestSpeake::cachedTextNeverCallsTheEngine_data()
{
    QTest::addColumn<QString>("voice");
    QTest::newRow("local voice") << "xf_xiaoyan";
    QTest::newRow("cloud voice") << "tx_101000";
    QTest::newRow("unknown voice") << "zz";
}

void TestSpeake::cachedTextNeverCallsTheEngine()
{
    QFETCH(QString, voice);
    m_clock = new FakeClock;
    AppSettings::instance().setYusheng(voice);
    installCloudTool("touch \"$PWD/tool-ran\"\n");
    const QString text = QStringLiteral("今天苹果特价");
    const QString cached = SpeechCache::filePath(text);
    writeFile(cached, someWav());

    Worker w;
    w.speake.SpeakAudio(3, 0, text, true);
    QVERIFY(w.drain());
    QCOMPARE(w.reportedItems(), QList<int>{3});
    QVERIFY(w.engine->syntheses().isEmpty());
    QCOMPARE(w.engine->plays(), QList<QByteArray>{cached.toUtf8()});
    // tmp.txt is the text file the cloud tool reads from the working directory and tool-ran is
    // what the installed script would touch; neither exists, so no cloud synthesis was started.
    QVERIFY(!QFile::exists("tmp.txt"));
    QVERIFY(!QFile::exists("tool-ran"));
}

// Both an empty file and a header with no audio are taken as missing: each is synthesised again
// and overwritten with a full recording, two syntheses in all.
void TestSpeake::brokenCacheFileIsSynthesisedAgain()
{
    m_clock = new FakeClock;
    const QString text = QStringLiteral("香蕉两块九毛八");
    const QString cached = SpeechCache::filePath(text);
    Worker w;
    // An empty file and a header without audio, as a failed synthesis could leave them.
    for (const QByteArray &broken : {QByteArray(), WavHeader::make(0)}) {
        // The broken file is written over the recording left by the previous pass, so each pass
        // starts from a broken cache entry.
        writeFile(cached, broken);
        w.speake.SpeakAudio(4, 0, text, true);
        QVERIFY(w.drain());
        QCOMPARE(readFile(cached), someWav());
    }
    QCOMPARE(w.engine->syntheses().size(), 2);
}

// A failing engine code leaves no recording, yet the item is still played, finding nothing, and
// reported, so the mode that queued it is not held up; the code is written to the log.
void TestSpeake::failedSynthesisStillReports()
{
    m_clock = new FakeClock;
    Worker w;
    w.engine->result = 10107;
    w.speake.SpeakAudio(9, 0, QStringLiteral("你好"), true);
    QVERIFY(w.drain());
    QCOMPARE(w.reportedItems(), QList<int>{9});
    QCOMPARE(w.engine->syntheses().size(), 1);
    QCOMPARE(w.engine->plays().size(), 1); // finds nothing to play
    QVERIFY(!QFile::exists(SpeechCache::filePath(QStringLiteral("你好"))));
    QVERIFY(readFile(m_locations->logFile()).contains("TTS::TextToSpeech return 10107"));
}

// Malformed codes, other prefixes and voices that are not offered all fall back to the default
// local voice "xiaoyan" without running the cloud tool.
void TestSpeake::unknownVoiceCodesFallBackToTheDefaultVoice_data()
{
    QTest::addColumn<QString>("voice");
    QTest::newRow("no underscore") << "xiaoyan";
    QTest::newRow("other engine") << "yy_xiaoyan";
    QTest::newRow("engine only") << "xf";
    QTest::newRow("empty") << "";
    QTest::newRow("empty engine") << "_xiaoyan";
    QTest::newRow("local voice the engine lacks") << "xf_nobody";
    QTest::newRow("cloud voice not offered") << "tx_999999";
}

void TestSpeake::unknownVoiceCodesFallBackToTheDefaultVoice()
{
    QFETCH(QString, voice);
    m_clock = new FakeClock;
    AppSettings::instance().setYusheng(voice);
    installCloudTool("touch \"$PWD/tool-ran\"\n");
    Worker w;
    w.speake.SpeakAudio(11, 0, QStringLiteral("你好"), true);
    w.speake.SpeakAudio(12, 0, QStringLiteral("再见"), true);
    QVERIFY(w.drain());
    QCOMPARE(w.reportedItems(), (QList<int>{11, 12}));
    // Spoken, with the default local voice.
    const QList<FakeEngine::Synthesis> syntheses = w.engine->syntheses();
    QCOMPARE(syntheses.size(), 2);
    QCOMPARE(syntheses[0].voice, QByteArray("xiaoyan"));
    QVERIFY(QFile::exists(SpeechCache::filePath(QStringLiteral("你好"))));
    QVERIFY(!QFile::exists("tool-ran"));
    // Logged as an error once, not once per item, and shown to the operator.
    const QByteArray log = readFile(m_locations->logFile());
    // Two items are spoken with the bad setting but the error is logged once, with the code in
    // quotes, and shown as one notice.
    QCOMPARE(log.count("[error   ]"), 1);
    QVERIFY2(log.contains("unknown voice \"" + voice.toUtf8() + "\" in the settings"), log.constData());
    QCOMPARE(w.notices().size(), 1);
    QVERIFY(w.notices().last().contains(QStringLiteral("“%1”").arg(voice)));

    // A voice of the list again: the notice goes.
    AppSettings::instance().setYusheng("xf_xiaoyu");
    // With a listed voice set again, the next item uses it and the notice is withdrawn with an
    // empty text.
    w.speake.SpeakAudio(13, 0, QStringLiteral("欢迎"), true);
    QVERIFY(w.drain());
    QCOMPARE(w.engine->syntheses().last().voice, QByteArray("xiaoyu"));
    QCOMPARE(w.notices().last(), QString());
}

// Columns: the voice setting, the engine's return, the log line expected and a piece of the
// notice; in the cloud row the tool exits 1, so it brings no recording.
void TestSpeake::failuresAreLoggedOnceAndShown_data()
{
    QTest::addColumn<QString>("voice");
    QTest::addColumn<int>("engineResult");
    QTest::addColumn<QByteArray>("logged");
    QTest::addColumn<QString>("shown");
    QTest::newRow("parameters refused")
        << "xf_xiaoyan" << 10107
        << QByteArray("the local speech engine refuses its parameters (error 10107): vcn=xiaoyan")
        << QStringLiteral("param.txt");
    QTest::newRow("engine not logged in")
        << "xf_xiaoyan" << 10111 << QByteArray("the local speech engine fails (error 10111)")
        << QStringLiteral("错误码10111");
    QTest::newRow("cloud tool brings nothing")
        << "tx_101000" << 0 << QByteArray("the cloud speech tool brought no recording for voice tx_101000")
        << QStringLiteral("云端发音人");
}

void TestSpeake::failuresAreLoggedOnceAndShown()
{
    QFETCH(QString, voice);
    QFETCH(int, engineResult);
    QFETCH(QByteArray, logged);
    QFETCH(QString, shown);
    m_clock = new FakeClock;
    AppSettings::instance().setYusheng(voice);
    installCloudTool("exit 1\n");
    Worker w;
    w.engine->result = engineResult;
    // Three failing items give one error line in the log and one notice, not three.
    for (int i = 0; i < 3; ++i)
        w.speake.SpeakAudio(30 + i, 0, QStringLiteral("第%1句").arg(i), true);
    QVERIFY(w.drain());
    QCOMPARE(w.reportedItems(), (QList<int>{30, 31, 32}));
    QByteArray log = readFile(m_locations->logFile());
    QCOMPARE(log.count("[error   ]"), 1);
    QVERIFY2(log.contains(logged), log.constData());
    QCOMPARE(w.notices().size(), 1);
    QVERIFY2(w.notices().last().contains(shown), qPrintable(w.notices().last()));

    // Once speech works again the notice goes; a new failure is logged anew.
    w.engine->result = 0;
    installCloudTool("cp \"$(dirname \"$0\")/voice.wav\" \"$1\"\n");
    // A local voice recovers on the next item, a cloud voice only through the background probe,
    // which runs when the fake clock passes the first backoff wait and withdraws the notice as the
    // second notice.
    if (VoiceTable::isCloud(voice)) {
        // The cloud is asked again by the probe once the first wait is over.
        m_clock->advance(int(CloudBackoff::kFirstWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(w.notices().size(), 2, 20000);
    }
    w.speake.SpeakAudio(33, 0, QStringLiteral("好了"), true);
    QVERIFY(w.drain());
    QCOMPARE(w.notices().size(), 2);
    QCOMPARE(w.notices().last(), QString());
    // After a recovery the same failure counts as new: a second error line and a third notice.
    w.engine->result = engineResult;
    installCloudTool("exit 1\n");
    w.speake.SpeakAudio(34, 0, QStringLiteral("又坏了"), true);
    QVERIFY(w.drain());
    log = readFile(m_locations->logFile());
    QCOMPARE(log.count("[error   ]"), 2);
    QCOMPARE(w.notices().size(), 3);
}

void TestSpeake::fullCacheDisk_data()
{
    // A 100000-byte disk; recordings take 20000 bytes, and room for a long
    // recording of a two-character text is made before a second attempt.
    QTest::addColumn<int>("oldRecordings"); // 10000 bytes each, oldest first
    QTest::addColumn<int>("otherBytes");    // what else fills the disk
    QTest::addColumn<int>("recordingsLeft");
    QTest::addColumn<bool>("spoken");
    // Nine old files of 10000 bytes leave 10000 free; the expected end is the three oldest
    // removed, 60000 old bytes plus two 20000-byte recordings filling the 100000. With two old
    // files 80000 are free and both recordings fit without deleting anything.
    QTest::newRow("old recordings make room") << 9 << 0 << 6 << true;
    // Another file fills 95000 bytes and there are no recordings to delete, so nothing is recorded
    // and that file stays.
    QTest::newRow("nothing of ours to delete") << 0 << 95000 << 0 << false;
    QTest::newRow("room enough") << 2 << 0 << 2 << true;
}

void TestSpeake::fullCacheDisk()
{
    QFETCH(int, oldRecordings);
    QFETCH(int, otherBytes);
    QFETCH(int, recordingsLeft);
    QFETCH(bool, spoken);
    m_clock = new FakeClock;
    const QString cacheDir = m_locations->cacheDir();
    // Every free-space question goes through this probe: the cache directory reports 100000 minus
    // the bytes of its files, any other directory 2^40. It is reset after the drain so later tests
    // see the real disk.
    SpeechCache::setFreeSpaceProbe([cacheDir](const QString &dir) {
        qint64 used = 0;
        for (const QFileInfo &f : QDir(dir).entryInfoList(QDir::Files))
            used += f.size();
        // The fake engine asks with an absolute path, so the cache directory is compared in
        // absolute form too.
        return dir == QDir(cacheDir).absolutePath() ? 100000 - used : qint64(1) << 40;
    });
    // Modification times one second apart a day back, so the file with the lowest i is the oldest.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    QStringList old;
    for (int i = 0; i < oldRecordings; ++i) {
        old << SpeechCache::filePath(QStringLiteral("旧%1").arg(i));
        writeFile(old.last(), QByteArray(10000, 'o'));
        QFile f(old.last());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime));
    }
    if (otherBytes > 0)
        writeFile(cacheDir + "other.dat", QByteArray(otherBytes, 'x'));

    Worker w;
    // Each recording needs 20000 free bytes and is 20000 bytes once written.
    w.engine->recordingBytes = 20000;
    w.speake.SpeakAudio(40, 0, QStringLiteral("你好"), true);
    w.speake.SpeakAudio(41, 0, QStringLiteral("再见"), true);
    QVERIFY(w.drain());
    SpeechCache::setFreeSpaceProbe(nullptr);
    QCOMPARE(w.reportedItems(), (QList<int>{40, 41}));
    QCOMPARE(QFile::exists(SpeechCache::filePath(QStringLiteral("你好"))), spoken);
    int left = 0;
    for (int i = 0; i < old.size(); ++i) {
        // The oldest go first.
        QCOMPARE(QFile::exists(old[i]), i >= oldRecordings - recordingsLeft);
        left += QFile::exists(old[i]);
    }
    QCOMPARE(left, recordingsLeft);
    // The file that is not a recording is never deleted to make room.
    QVERIFY(otherBytes == 0 || QFile::exists(cacheDir + "other.dat"));
    const QByteArray log = readFile(m_locations->logFile());
    if (spoken) {
        QVERIFY(w.notices().isEmpty());
    } else {
        QCOMPARE(log.count("no room for new recordings on the speech cache's disk"), 1);
        QCOMPARE(log.count("[error   ]"), 1);
        QCOMPARE(w.notices().size(), 1);
        QVERIFY(w.notices().last().contains(QStringLiteral("磁盘已满")));
    }
}

// Types 2 and -1 are neither pause nor text: they are dropped without a report, a synthesis, a
// play or any waiting, so the clock still reads 0 after the marker's zero pause.
void TestSpeake::otherItemTypesAreDropped()
{
    m_clock = new FakeClock;
    Worker w;
    w.speake.SpeakAudio(12, 2, QStringLiteral("你好"), true);
    w.speake.SpeakAudio(13, -1, QStringLiteral("100"), true);
    QVERIFY(w.drain());
    QVERIFY(w.reportedItems().isEmpty());
    QVERIFY(w.engine->syntheses().isEmpty());
    QVERIFY(w.engine->plays().isEmpty());
    QCOMPARE(m_clock->tickCount(), 0u);
}

void TestSpeake::cachePrunedAtStart_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("left");
    // 1005 files are left alone, while 1010 and 1006 each lose their five oldest, leaving 1005 and
    // 1001.
    QTest::newRow("1010 files") << 1010 << 1005;
    QTest::newRow("1005 files") << 1005 << 1005;
    QTest::newRow("1006 files") << 1006 << 1001;
}

void TestSpeake::cachePrunedAtStart()
{
    QFETCH(int, files);
    QFETCH(int, left);
    m_clock = new FakeClock;
    const QDir cache(m_locations->cacheDir());
    // Names in an order unrelated to age, so only the modification time can tell.
    const QDateTime base = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < files; ++i) {
        // Names are (i * 7919) mod 100003 padded to six digits, so name order is not age order: i
        // = 1 gives "007919" while the newer i = 13 gives "002944".
        const QString path =
            cache.filePath(QStringLiteral("%1.wav").arg((i * 7919) % 100003, 6, 10, QChar('0')));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One minute apart, thirty days back: the lower i, the older the file.
        QVERIFY(f.setFileTime(base.addSecs(i * 60), QFileDevice::FileModificationTime));
    }

    Worker w;
    QVERIFY(w.drain());
    const QStringList remaining = cache.entryList(QDir::Files);
    QCOMPARE(remaining.size(), left);
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("%1.wav").arg((i * 7919) % 100003, 6, 10, QChar('0'));
        // The first files - left files by age are the ones expected to be gone.
        const bool oldest = i < files - left;
        QVERIFY2(remaining.contains(name) != oldest, qPrintable(name));
    }
}

void TestSpeake::cacheTrimmedWhileRunning_data()
{
    QTest::addColumn<int>("oldRecordings");
    QTest::addColumn<qint64>("oldBytes"); // each (sparse files: nothing is really written)
    QTest::addColumn<int>("newTexts");
    QTest::addColumn<int>("oldestRemoved");
    // One file short of the count, with the export's list beside them.
    QTest::newRow("full by count") << SpeechCache::kMaxFiles - 1 << qint64(100) << 3 << 2;
    // Three files of nearly half the byte limit each; one new recording is expected to remove only
    // the oldest.
    QTest::newRow("full by size") << 3 << SpeechCache::kMaxBytes / 2 - 10000 << 1 << 1;
    // Ten small files are within both limits, so nothing goes.
    QTest::newRow("within both") << 10 << qint64(100) << 2 << 0;
}

void TestSpeake::cacheTrimmedWhileRunning()
{
    QFETCH(int, oldRecordings);
    QFETCH(qint64, oldBytes);
    QFETCH(int, newTexts);
    QFETCH(int, oldestRemoved);
    m_clock = new FakeClock;
    const QDateTime base = QDateTime::currentDateTime().addDays(-30);
    QStringList old;
    for (int i = 0; i < oldRecordings; ++i) {
        old << SpeechCache::filePath(QStringLiteral("旧的第%1句").arg(i));
        QFile f(old.last());
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(oldBytes));
        QVERIFY(f.setFileTime(base.addSecs(i * 60), QFileDevice::FileModificationTime));
    }
    // Not recordings of the cache: an export's files are left alone.
    writeFile(m_locations->cacheDir() + "concat.txt", "file 'interval.wav'\r\n");

    Worker w;
    QVERIFY(w.drain()); // the start-up pruning is done
    QList<QByteArray> made;
    for (int i = 0; i < newTexts; ++i) {
        const QString text = QStringLiteral("新的第%1句").arg(i);
        w.speake.SpeakAudio(50 + i, 0, text, true);
        // Draining after each text lets any trimming happen item by item before the next one.
        QVERIFY(w.drain());
        // The recording being played is never the one to go.
        QVERIFY(QFile::exists(SpeechCache::filePath(text)));
    }
    // Exactly the oldestRemoved oldest files are gone and every newer one stays.
    for (int i = 0; i < oldRecordings; ++i)
        QVERIFY2(QFile::exists(old[i]) == (i >= oldestRemoved), qPrintable(QString::number(i)));
    QVERIFY(QFile::exists(m_locations->cacheDir() + "concat.txt"));
    QCOMPARE(w.engine->plays().size(), newTexts);
}

void TestSpeake::trimKeepsWithinBothLimits_data()
{
    QTest::addColumn<QList<int>>("sizes"); // oldest first
    QTest::addColumn<int>("maxFiles");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<int>("keep"); // index of the file being played, -1 none
    QTest::addColumn<QList<bool>>("left");
    // 20 bytes with a limit of 20 stays; the 1000-byte leftover written below is not counted, or
    // this row would lose files.
    QTest::newRow("within") << QList<int>{10, 10} << 2 << 20 << -1 << QList<bool>{true, true};
    QTest::newRow("one too many") << QList<int>{10, 10, 10} << 2 << 100 << -1
                                  << QList<bool>{false, true, true};
    QTest::newRow("too large") << QList<int>{50, 10, 10} << 10 << 30 << -1 << QList<bool>{false, true, true};
    // Oldest first until both limits hold: removing the first 10 leaves three files of 70 bytes,
    // still over 25, and removing the 50 leaves two files of 20 bytes.
    QTest::newRow("both, oldest first")
        << QList<int>{10, 50, 10, 10} << 3 << 25 << -1 << QList<bool>{false, false, true, true};
    // The file being played stays though it is the oldest and largest; the newer 10-byte file goes
    // instead to meet the one-file limit.
    QTest::newRow("the file being played stays")
        << QList<int>{50, 10} << 1 << 20 << 0 << QList<bool>{true, false};
}

void TestSpeake::trimKeepsWithinBothLimits()
{
    QFETCH(QList<int>, sizes);
    QFETCH(int, maxFiles);
    QFETCH(int, maxBytes);
    QFETCH(int, keep);
    QFETCH(QList<bool>, left);
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    QStringList files;
    for (int i = 0; i < sizes.size(); ++i) {
        files << SpeechCache::filePath(QStringLiteral("第%1个").arg(i));
        writeFile(files.last(), QByteArray(sizes[i], 'x'));
        QFile f(files.last());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime));
    }
    // Leftovers of an interrupted write are not the cache's recordings.
    writeFile(files.value(0) + ".AbCdEf", QByteArray(1000, 't'));
    // trim is called directly, with no worker; an empty keep path protects nothing.
    SpeechCache::trim(m_locations->cacheDir(), maxFiles, maxBytes, keep >= 0 ? files[keep] : QString());
    QList<bool> exist;
    for (const QString &f : files)
        exist << QFile::exists(f);
    QCOMPARE(exist, left);
    // The leftover of an interrupted write stays after every row.
    QVERIFY(QFile::exists(files.value(0) + ".AbCdEf"));
}

void TestSpeake::stopEndsTheThread()
{
    m_clock = new FakeClock;
    {
        // Stopped before it ever ran: queued items are abandoned.
        Worker w;
        // Stop before start: the thread ends without taking the queued pause, so nothing is
        // reported.
        w.speake.SpeakAudio(1, 1, "10", true);
        w.speake.Stop();
        w.speake.start();
        QVERIFY(w.speake.wait(10000));
        QVERIFY(w.reported().isEmpty());
    }
    {
        // Stopped while idle: the sleeping loop wakes and ends.
        Worker w;
        // Once drained the worker is idle; Stop must wake it and end the thread within the wait.
        QVERIFY(w.drain());
        w.speake.Stop();
        QVERIFY(w.speake.wait(10000));
    }
}

void TestSpeake::cloudSpeedArgument_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("argument");
    // Speeds 0 to 10 map in steps of 0.2 from -0.9999 to 1.0001, that is (speed - 5) / 5 + 0.0001:
    // 3 gives -0.4 + 0.0001 = -0.3999.
    QTest::newRow("0") << 0 << "-0.9999";
    QTest::newRow("3") << 3 << "-0.3999";
    QTest::newRow("5") << 5 << "0.0001";
    QTest::newRow("6") << 6 << "0.2001";
    QTest::newRow("10") << 10 << "1.0001";
}

void TestSpeake::cloudSpeedArgument()
{
    QFETCH(int, speed);
    QFETCH(QString, argument);
    QCOMPARE(CloudTool::speedArgument(speed), argument);
}

void TestSpeake::cloudToolWritesTheCacheFile()
{
    m_clock = new FakeClock;
    AppSettings::instance().setYusheng("tx_101000");
    AppSettings::instance().speed = 3;
    AppSettings::instance().volume = 10;
    // The script records its working directory, its arguments and the text file it reads, then
    // copies voice.wav to the path given as its first argument.
    installCloudTool("pwd > \"$PWD/cwd.txt\"\n"
                     "printf '%s\\n' \"$@\" > \"$PWD/args.txt\"\n"
                     "cp tmp.txt \"$PWD/text-seen.txt\"\n"
                     "cp \"$(dirname \"$0\")/voice.wav\" \"$1\"\n");
    // A text with quotes and shell characters reaches the tool untouched, as do paths.
    const QString text = QStringLiteral("特价\"$(rm -rf x)\"; 每斤3.5元");
    const QString cached = SpeechCache::filePath(text);

    Worker w;
    w.speake.SpeakAudio(21, 0, text, true);
    QVERIFY(w.drain());

    QCOMPARE(w.reportedItems(), QList<int>{21});
    // Arguments in order: the cache path in native separators, the voice with its prefix removed,
    // the speed argument for speed 3 and the volume.
    QCOMPARE(readFile("args.txt"), (QDir::toNativeSeparators(cached) + "\n101000\n-0.3999\n10\n").toUtf8());
    QCOMPARE(readFile("text-seen.txt"), text.toUtf8());
    // The tool runs in the work directory; both sides are compared as canonical paths so a
    // symbolic link in the path does not matter.
    QCOMPARE(readFile("cwd.txt").trimmed(), QDir(m_locations->workDir()).canonicalPath().toUtf8());
    QCOMPARE(readFile(cached), someWav(6400));
    QVERIFY(w.engine->syntheses().isEmpty());
    QCOMPARE(w.engine->plays(), QList<QByteArray>{cached.toUtf8()});
    // Once the item is done no tool is left registered as running.
    QVERIFY(CloudToolRegistry::instance().running().isEmpty());
    // The log gives the byte length of the text written for the tool, its UTF-8 size.
    QVERIFY(readFile(m_locations->logFile())
                .contains("ready to tts: " + text.toUtf8() +
                          ", ret = " + QByteArray::number(text.toUtf8().size())));
}

void TestSpeake::cloudToolEndedByCacheCleaningLeavesNoPartialFile()
{
    m_clock = new FakeClock;
    AppSettings::instance().setYusheng("tx_101000");
    // The tool writes 1000 bytes of a recording and then sleeps for 60 s in its place, so it is
    // still running when ended.
    installCloudTool("head -c 1000 \"$(dirname \"$0\")/voice.wav\" > \"$1\"\nexec sleep 60\n");
    const QString text = QStringLiteral("半句话");
    const QString cached = SpeechCache::filePath(text);

    Worker w;
    w.speake.SpeakAudio(22, 0, text, true);
    // Started directly rather than through drain, so the test can end the tool while the item is
    // still under way.
    w.speake.start();
    // Waits until the tool is registered and the partial file exists, so terminateAll finds
    // exactly one tool.
    QTRY_VERIFY_WITH_TIMEOUT(!CloudToolRegistry::instance().running().isEmpty() && QFile::exists(cached),
                             10000);
    // Ended the way a cache cleaning ends it; the item is still reported and played once, but the
    // partial file must be gone.
    QCOMPARE(CloudToolRegistry::instance().terminateAll(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(w.reported(), QList<int>{22}, 10000);
    QVERIFY2(!QFile::exists(cached), "a half-written file must not stay in the cache");
    QCOMPARE(w.engine->plays(), QList<QByteArray>{cached.toUtf8()});
    QVERIFY(CloudToolRegistry::instance().running().isEmpty());
}

void TestSpeake::cloudToolMissingOrUnwritableTextFileStillReports()
{
    m_clock = new FakeClock;
    AppSettings::instance().setYusheng("tx_101000");
    {
        // With no tool at all the start fails, the failure is logged and the item is still
        // reported.
        Worker w; // no tool in the program directory
        w.speake.SpeakAudio(23, 0, QStringLiteral("你好"), true);
        QVERIFY(w.drain());
        QCOMPARE(w.reportedItems(), QList<int>{23});
        QVERIFY(readFile(m_locations->logFile()).contains("cannot start"));
    }
    {
        installCloudTool("touch \"$PWD/tool-ran\"\n");
        // Removes any tmp.txt left from earlier so a directory of that name can be made in its
        // place.
        QFile::remove("tmp.txt");
        // A directory named tmp.txt cannot be opened for writing, so the text never reaches a tool
        // and the script never runs.
        QVERIFY(QDir().mkdir("tmp.txt")); // tmp.txt cannot be written
        Worker w;
        w.speake.SpeakAudio(24, 0, QStringLiteral("你好"), true);
        QVERIFY(w.drain());
        QCOMPARE(w.reportedItems(), QList<int>{24});
        QVERIFY(!QFile::exists("tool-ran"));
        QVERIFY(readFile(m_locations->logFile()).contains("[error   ] - [CloudTool.cpp"));
        QVERIFY(readFile(m_locations->logFile()).contains("open tmp.txt failed"));
    }
}

void TestSpeake::shutDownEndsTheCloudToolAndTheThread()
{
    m_clock = new FakeClock;
    AppSettings::instance().setYusheng("tx_101000");
    // After writing 1000 bytes the script stores its process id and replaces itself with sleep,
    // which keeps that id, so /proc shows whether the sleeping tool is still alive.
    installCloudTool("head -c 1000 \"$(dirname \"$0\")/voice.wav\" > \"$1\"\n"
                     "echo $$ > \"$PWD/tool.pid\"\nexec sleep 60\n");
    const QString text = QStringLiteral("网络不通");
    const QString cached = SpeechCache::filePath(text);

    Worker w;
    w.speake.SpeakAudio(25, 0, text, true);
    w.speake.SpeakAudio(26, 0, QStringLiteral("不会再说"), true);
    w.speake.start();
    // Waits until the pid file has content, so the tool is running before shutDown is called.
    QTRY_VERIFY_WITH_TIMEOUT(!readFile("tool.pid").trimmed().isEmpty(), 10000);
    const QByteArray pid = readFile("tool.pid").trimmed();

    // shutDown returns with the thread finished and the tool ended rather than waited out; that is
    // logged as a plain line, not an error, and shows no notice.
    w.speake.shutDown();
    QVERIFY(w.speake.isFinished());
    QVERIFY2(!QFile::exists("/proc/" + pid), "the tool must be ended, not waited for");
    QVERIFY(CloudToolRegistry::instance().running().isEmpty());
    QVERIFY2(!QFile::exists(cached), "a half-written file must not stay in the cache");
    const QByteArray log = readFile(m_locations->logFile());
    QVERIFY(log.contains("the cloud speech tool was ended: the speech worker is stopping"));
    QVERIFY2(!log.contains("[error   ]"), "ending it for closing is no fault");
    QVERIFY(w.notices().isEmpty());
    // The item after it was never taken; the stop raised for closing is withdrawn.
    QVERIFY(w.engine->plays().size() <= 1);
    // The stop raised for closing is cleared again on the way out.
    QVERIFY(!w.speake.stopRequest());
}

void TestSpeake::recordingOutdatedByACleaningIsNotKept()
{
    m_clock = new FakeClock;
    Worker w;
    // The operator saves a new voice while the old one is still synthesising.
    w.engine->duringSynthesis = [] { CleanCacheFiles(); };
    // Cleaning the cache inside the synthesis makes the recording being written outdated; it is
    // still played once but not left in the cache.
    const QString text = QStringLiteral("旧的声音");
    w.speake.SpeakAudio(27, 0, text, true);
    QVERIFY(w.drain());
    QCOMPARE(w.reportedItems(), QList<int>{27});
    QCOMPARE(w.engine->plays().size(), 1);
    QVERIFY2(!QFile::exists(SpeechCache::filePath(text)),
             "a recording in the voice of before must not stay in the cleaned cache");

    // Without a cleaning the recording stays.
    w.engine->duringSynthesis = nullptr;
    // The same text without a cleaning is synthesised again and its recording stays.
    w.speake.SpeakAudio(28, 0, text, true);
    QVERIFY(w.drain());
    QVERIFY(QFile::exists(SpeechCache::filePath(text)));
}

// Defines the test program's main without a GUI application.
QTEST_GUILESS_MAIN(TestSpeake)
void TestSpeake::finishedItemsAreRecordedInTheHistory()
{
    // The history outlives the worker, which is declared after it and so destroyed first.
    PlayHistory history(PlayHistory::folderIn(m_locations->dataDir()));
    Worker w;
    w.speake.setHistory(&history);

    // Played to its end; the pause behind it is no announcement.
    w.speake.SpeakAudio(0x00000005, 0, QStringLiteral("欢迎光临, ."), true);
    // The pause after the text is neither reported nor recorded: the day holds three records for
    // four items.
    w.speake.SpeakAudio(0x00000005, 1, QStringLiteral("800"), false);
    QVERIFY(w.drain());
    // Cut: the operator stops while it is being prepared.
    w.engine->duringSynthesis = [&w] { w.speake.stopRequest() = true; };
    // The stop is raised inside the synthesis, so this item is recorded as Cut.
    w.speake.SpeakAudio(0x02000001, 0, QStringLiteral("现在开始营业"), true);
    QVERIFY(w.drain());
    w.engine->duringSynthesis = nullptr;
    // Failed: the engine refuses it.
    w.engine->result = -1;
    // The engine fails with -1 and writes no file, so this item is recorded as Failed with a
    // reason.
    w.speake.SpeakAudio(-1, 0, QStringLiteral("请注意"), true);
    QVERIFY(w.drain());

    history.flush();
    const QList<PlayRecord> records = PlayHistory::readDay(history.folder(), QDate::currentDate());
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(0).tab, QStringLiteral("文字"));
    // The trailing ", ." of the item's text is not part of the recorded text.
    QCOMPARE(records.at(0).text, QStringLiteral("欢迎光临"));
    QCOMPARE(records.at(0).voice, QStringLiteral("xf_xiaoyan"));
    QCOMPARE(records.at(0).result, PlayRecord::Result::Done);
    QVERIFY(records.at(0).reason.isEmpty());
    // The tab follows the item's index: 0x00000005 is recorded under one tab, 0x02000001 under
    // another and -1 under a third.
    QCOMPARE(records.at(1).tab, QStringLiteral("定时"));
    QCOMPARE(records.at(1).result, PlayRecord::Result::Cut);
    QCOMPARE(records.at(2).tab, QStringLiteral("插播"));
    QCOMPARE(records.at(2).text, QStringLiteral("请注意"));
    QCOMPARE(records.at(2).result, PlayRecord::Result::Failed);
    QVERIFY(!records.at(2).reason.isEmpty());
}

void TestSpeake::textLongerThanAnAnnouncementIsRefused()
{
    PlayHistory history(PlayHistory::folderIn(m_locations->dataDir()));
    Worker w;
    w.speake.setHistory(&history);
    // A text of exactly kMaxChars characters; the trailing ", ." is not counted, so the first item
    // is spoken.
    const QString longest(AnnouncementLength::kMaxChars, u'好');
    w.speake.SpeakAudio(0x00000001, 0, longest + ", .", true);
    w.speake.SpeakAudio(0x00000002, 0, longest + QStringLiteral("吗, ."), true);
    w.speake.SpeakAudio(0x00000003, 0, longest + longest, true);
    QVERIFY(w.drain());

    // The longest allowed is spoken; the longer ones never reach the engine,
    // and their modes go on to the next item.
    QCOMPARE(w.engine->syntheses().size(), 1);
    // One synthesis and one play: the two longer texts never reach the engine, yet all three are
    // reported so their modes go on.
    QCOMPARE(w.engine->plays().size(), 1);
    QCOMPARE(w.reportedItems(), (QList<int>{1, 2, 3}));
    history.flush();
    const QList<PlayRecord> records = PlayHistory::readDay(history.folder(), QDate::currentDate());
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(0).result, PlayRecord::Result::Done);
    QCOMPARE(records.at(1).result, PlayRecord::Result::Failed);
    // The reason counts 1501 characters for the second text: its extra character counts but the ",
    // ." after it does not.
    QCOMPARE(records.at(1).reason, QStringLiteral("文字过长（1501字），每条最多1500字，未播报"));
    QCOMPARE(records.at(2).result, PlayRecord::Result::Failed);
    QVERIFY(readFile(m_locations->logFile())
                .contains("a text of 1501 characters is not spoken: an announcement may have at most 1500"));
}

void TestSpeake::longLocalSynthesisEndsAtStopAndAtShutDown_data()
{
    // Rows end a long synthesis either with the operator's stop or by shutting the worker down.
    QTest::addColumn<bool>("shutDown"); // false: the operator's stop
    QTest::newRow("stop") << false;
    QTest::newRow("shut down") << true;
}

void TestSpeake::longLocalSynthesisEndsAtStopAndAtShutDown()
{
    QFETCH(bool, shutDown);
    PlayHistory history(PlayHistory::folderIn(m_locations->dataDir()));
    // The real local engine, on the longest text allowed: minutes of synthesis.
    Speake speake;
    // This Speake is made without a fake engine and without the Worker helper, so its own engine
    // does the synthesis.
    speake.setHistory(&history);
    // Atomic because the connected lambda writes it on the worker's thread while the test reads
    // it.
    std::atomic<int> finished{0};
    QObject::connect(
        &speake, &Speake::ActionFinished, &speake, [&](int index) { finished = index; },
        Qt::DirectConnection);
    QString text;
    // The sentence is repeated until there are at least kMaxChars characters and then cut to
    // exactly that many.
    while (text.size() < AnnouncementLength::kMaxChars)
        text += QStringLiteral("各位顾客朋友们大家好，欢迎光临本超市，今天苹果每斤三块五。");
    text.truncate(AnnouncementLength::kMaxChars);
    speake.SpeakAudio(0x00000007, 0, text, true);
    speake.start();
    // Under way once seconds of its recording are written to the cache folder
    // (the voice and the reading dictionary are loaded by then).
    const auto written = [this] {
        qint64 bytes = 0;
        for (const QFileInfo &file : QDir(m_locations->cacheDir()).entryInfoList(QDir::Files))
            bytes = std::max(bytes, file.size());
        return bytes;
    };
    // Waits up to 60 s until the largest file in the cache passes 3 * 32000 bytes.
    QTRY_VERIFY_WITH_TIMEOUT(written() > 3 * 32000, 60000);

    if (shutDown) {
        // shutDown runs on a thread of its own, so a shutdown that does not return shows up as a
        // failed five-second wait instead of blocking the test.
        std::unique_ptr<QThread> closing(QThread::create([&] { speake.shutDown(); }));
        closing->start();
        QTRY_VERIFY_WITH_TIMEOUT(closing->isFinished(), 5000);
        QVERIFY(speake.isFinished());
    } else {
        // Raising the request as the operator does; the item is expected to report within 5 s and
        // be recorded as Cut.
        speake.stopRequest() = true;
        QTRY_COMPARE_WITH_TIMEOUT(finished.load(), 0x00000007, 5000);
        history.flush();
        const QList<PlayRecord> records = PlayHistory::readDay(history.folder(), QDate::currentDate());
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().result, PlayRecord::Result::Cut);
    }
    // Nothing of it is kept, and nothing failed.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(m_locations->cacheDir()).entryList(QDir::Files).isEmpty(), 5000);
    // No error was logged by either ending.
    QVERIFY(!readFile(m_locations->logFile()).contains("[error   ]"));
    // Ends the thread before speake is destroyed; after the shut-down row it is called a second
    // time.
    speake.shutDown();
}

#include "tst_speake.moc"

// Each row is a cloud voice, a script or none, a time-out, the local voice expected to stand in
// and a piece of the reason expected in both the notice and the history.
void TestSpeake::failingCloudVoiceIsSpokenByTheLocalVoice_data()
{
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QByteArray>("tool"); // the stand-in tool's script; empty: no tool at all
    QTest::addColumn<int>("timeoutMs");   // 0: the usual
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("reason"); // what the notice and the history say failed

    // Writes a line to standard error and exits 2, as the tool does when its account file cannot
    // be read.
    const QByteArray noAuth = "echo 'murrowin: cannot read ./conf/murrowin_auth.ini' >&2\nexit 2\n";
    QTest::newRow("no tool") << "tx_101001" << QByteArray() << 0 << "xf_xiaoyan"
                             << QStringLiteral("找不到云端语音程序");
    QTest::newRow("account file missing")
        << "tx_101000" << noAuth << 0 << "xf_xiaoyu" << QStringLiteral("缺少账号配置文件 ");
    // What the tool says on its error output is kept in the log.
    QTest::newRow("no network") << "tx_101004"
                                << QByteArray(
                                       "echo 'murrowin: request failed: Could not connect to server' >&2\n"
                                       "exit 3\n")
                                << 0 << "xf_xiaoyu" << QStringLiteral("连不上云端语音服务");
    // Part of the audio came before the connection broke: half a sentence
    // must not be kept as the text's recording.
    QTest::newRow("transfer broken") << "tx_102002"
                                     << QByteArray(
                                            "head -c 3000 \"$(dirname \"$0\")/voice.wav\" > \"$1\"\nexit 3\n")
                                     << 0 << "xf_xiaoyan" << QStringLiteral("连不上云端语音服务");
    // Four error answers leave a header without audio.
    QTest::newRow("error answers") << "tx_101010"
                                   << QByteArray(
                                          "head -c 44 \"$(dirname \"$0\")/voice.wav\" > \"$1\"\nexit 4\n")
                                   << 0 << "xf_xiaoyu" << QStringLiteral("连续4次回答错误");
    // A 300 ms time-out against a tool that sleeps for 60 s, so the wait for the tool runs out.
    QTest::newRow("time-out") << "tx_102003" << QByteArray("exec sleep 60\n") << 300 << "xf_xiaoyan"
                              << QStringLiteral("秒内没有应答");
    // The script kills its own shell with signal 9, so the tool ends by a signal, not with an exit
    // code.
    QTest::newRow("tool killed") << "tx_101005" << QByteArray("kill -9 $$\n") << 0 << "xf_xiaoyan"
                                 << QStringLiteral("意外退出");
    QTest::newRow("done without audio")
        << "tx_101001" << QByteArray("exit 0\n") << 0 << "xf_xiaoyan" << QStringLiteral("没有返回语音");
}

void TestSpeake::failingCloudVoiceIsSpokenByTheLocalVoice()
{
    QFETCH(QString, voice);
    QFETCH(QByteArray, tool);
    QFETCH(int, timeoutMs);
    QFETCH(QString, local);
    QFETCH(QString, reason);
    m_clock = new FakeClock;
    AppSettings::instance().setYusheng(voice);
    if (!tool.isEmpty())
        installCloudTool(tool);
    // The parameter file is there, the account file is not.
    QVERIFY(QDir().mkpath("conf"));
    writeFile("conf/request_parameter.ini", "[parameter]\n");
    // The row's time-out, with 0 for the usual one; reset after the drain so later rows and tests
    // get the usual one again.
    CloudTool::setTimeoutMs(timeoutMs);
    PlayHistory history(PlayHistory::folderIn(m_locations->dataDir()));
    const QString text = QStringLiteral("本店今日鸡蛋特价, .");
    const QString cached = SpeechCache::filePath(text);
    // The local voice writes to a path of its own derived from the cache name, never to the text's
    // cache file.
    const QString standIn = SpeechCache::standInPath(cached);

    Worker w;
    w.speake.setHistory(&history);
    w.speake.SpeakAudio(0x01000002, 0, text, true);
    QVERIFY(w.drain());
    CloudTool::setTimeoutMs(0);

    QCOMPARE(w.reportedItems(), QList<int>{0x01000002});
    // Heard in the local voice of the cloud voice's sex, from a file of its own.
    const QList<FakeEngine::Synthesis> syntheses = w.engine->syntheses();
    QCOMPARE(syntheses.size(), 1);
    // The expected local voice without its first three characters, the prefix and underscore, is
    // the name the engine receives.
    QCOMPARE(syntheses[0].voice, local.mid(3).toLatin1());
    QCOMPARE(syntheses[0].path, standIn.toUtf8());
    QCOMPARE(w.engine->plays(), QList<QByteArray>{standIn.toUtf8()});
    // Nothing kept: neither the stand-in nor anything under the text's name.
    QVERIFY(!QFile::exists(cached));
    QVERIFY(!QFile::exists(standIn));
    QVERIFY(CloudToolRegistry::instance().running().isEmpty());

    QCOMPARE(w.notices().size(), 1);
    const QString notice = w.notices().last();
    QVERIFY2(notice.contains(reason), qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("云端发音人") +
                             VoiceTable::shownNames().value(VoiceTable::SpeakerTransform(voice))),
             qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("已改用本机") +
                             VoiceTable::shownNames().value(VoiceTable::SpeakerTransform(local))),
             qPrintable(notice));
    // For the missing account file the notice names the credentials path and not the parameter
    // file, which does exist.
    if (reason.startsWith(QStringLiteral("缺少")))
        QVERIFY2(notice.contains(CloudSetup::credentialsPath()) && !notice.contains("request_parameter.ini"),
                 qPrintable(notice));
    const QByteArray log = readFile(m_locations->logFile());
    QVERIFY2(log.contains("the cloud speech tool brought no recording for voice " + voice.toLatin1() + ": "),
             log.constData());
    QVERIFY(log.contains("spoken with the local voice " + local.toLatin1()));
    if (tool.contains(">&2")) {
        // 10 is the length of the prefix searched for, including its colon and space; the text
        // after it up to the closing quote must appear in parentheses in the log.
        const QByteArray said = tool.mid(tool.indexOf("murrowin: ") + 10);
        QVERIFY2(log.contains("(" + said.left(said.indexOf('\'')) + ")"), log.constData());
    }

    history.flush();
    const QList<PlayRecord> records = PlayHistory::readDay(history.folder(), QDate::currentDate());
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].text, QStringLiteral("本店今日鸡蛋特价"));
    QCOMPARE(records[0].voice, local);
    // Recorded as StandIn, under the local voice that spoke it.
    QCOMPARE(records[0].result, PlayRecord::Result::StandIn);
    QVERIFY2(records[0].reason.contains(reason) && records[0].reason.contains(QStringLiteral("代播")),
             qPrintable(records[0].reason));
}

void TestSpeake::cloudOutageIsToldOnceAndNeverShadowsTheCloudRecording()
{
    m_clock = new FakeClock;
    AppSettings::instance().setYusheng("tx_101003");
    // Both scripts add an "x" to "asked" each time they run, so asked() counts the tool's runs;
    // one fails with exit 3, the other brings voice.wav.
    const QByteArray down = "echo x >> \"$PWD/asked\"\nexit 3\n";
    const QByteArray up = "echo x >> \"$PWD/asked\"\ncp \"$(dirname \"$0\")/voice.wav\" \"$1\"\n";
    installCloudTool(down);
    PlayHistory history(PlayHistory::folderIn(m_locations->dataDir()));
    const QString text = QStringLiteral("欢迎光临, .");
    const QString cached = SpeechCache::filePath(text);
    // Counts the runs of the cloud tool so far.
    const auto asked = [] { return readFile("asked").count('x'); };
    const auto logged = [this](const QByteArray &line) {
        return readFile(m_locations->logFile()).count(line);
    };

    Worker w;
    w.speake.setHistory(&history);
    // The network is down all morning: every item is heard, the operator is
    // told once, and only the first item waits for the cloud; the others go
    // to the local voice at once.
    for (int i = 0; i < 3; ++i)
        w.speake.SpeakAudio(i, 0, text, true);
    // Only the first item asks the cloud and waits for its failure; the next two go to the local
    // voice at once, logging "not asked" twice.
    QVERIFY(w.drain());
    QCOMPARE(w.reportedItems(), (QList<int>{0, 1, 2}));
    QCOMPARE(asked(), 1);
    QCOMPARE(w.engine->syntheses().size(), 3);
    QCOMPARE(w.notices().size(), 1);
    QVERIFY(w.notices().last().contains(QStringLiteral("连不上云端语音服务")));
    QCOMPARE(logged("[error   ]"), 1);
    QCOMPARE(logged("the cloud speech tool brought no recording for voice tx_101003"), 1);
    QCOMPARE(logged("the cloud speech tool is not asked for voice tx_101003 while it fails"), 2);
    // The alarm line says so while it lasts.
    QTRY_VERIFY(TroubleBoard::instance().stands(TroubleBoard::Cause::CloudStandIn));
    QVERIFY(!QFile::exists(cached));

    // A probe in the background asks again once the first wait is over, not before.
    m_clock->advance(int(CloudBackoff::kFirstWaitMs) - 1000);
    // 1000 ms short of the first wait: no probe yet, so the tool has still run once.
    QVERIFY(w.drain());
    QCOMPARE(asked(), 1);
    m_clock->advance(1000);
    // Reaching the first wait, the background probe asks once and logs that the service still
    // fails.
    QTRY_VERIFY_WITH_TIMEOUT(logged("the cloud speech service still fails") == 1, 20000);
    QCOMPARE(asked(), 2);
    // Still down: the next probe waits twice as long.
    m_clock->advance(2 * int(CloudBackoff::kFirstWaitMs) - 1000);
    // Up to 1000 ms short of twice the first wait after the last probe, nothing asks the cloud,
    // and no new notice is shown.
    QVERIFY(w.drain());
    QCOMPARE(asked(), 2);
    QCOMPARE(w.notices().size(), 1);

    // Back: the probe finds it, the notice goes, and the same text is the
    // cloud's now, kept under its name.
    installCloudTool(up);
    // Reaching the doubled wait, the probe runs the working tool, the notice is withdrawn with an
    // empty text, and the tool has run three times.
    m_clock->advance(1000);
    QTRY_VERIFY_WITH_TIMEOUT(w.notices().size() == 2, 20000);
    QCOMPARE(w.notices().last(), QString());
    QCOMPARE(asked(), 3);
    // The first item asks the cloud and keeps its recording under the text's name; the second
    // plays that recording, so the tool runs once more in all.
    w.speake.SpeakAudio(3, 0, text, true);
    w.speake.SpeakAudio(4, 0, text, true); // from the cache
    QVERIFY(w.drain());
    QCOMPARE(asked(), 4);
    QCOMPARE(readFile(cached), someWav(6400));
    // The probe's own recording is not left in the cache.
    QVERIFY(!QFile::exists(m_locations->cacheDir() + "/cloud-probe.wav"));
    QCOMPARE(w.engine->syntheses().size(), 3);
    // Plays 3 and 4 are both the cloud recording; no local synthesis was added to the three from
    // the outage.
    QCOMPARE(w.engine->plays().mid(3), (QList<QByteArray>{cached.toUtf8(), cached.toUtf8()}));
    QTRY_VERIFY(!TroubleBoard::instance().stands(TroubleBoard::Cause::CloudStandIn));

    // Down again: a new outage, told anew.
    installCloudTool(down);
    // The first of these items asks the failing tool, the second goes local without asking: one
    // more run, a new notice and a new error line.
    w.speake.SpeakAudio(5, 0, QStringLiteral("再见, ."), true);
    w.speake.SpeakAudio(6, 0, QStringLiteral("再会, ."), true);
    QVERIFY(w.drain());
    QCOMPARE(asked(), 5);
    QCOMPARE(w.notices().size(), 3);
    QVERIFY(!w.notices().last().isEmpty());
    QCOMPARE(logged("[error   ]"), 2);

    history.flush();
    const QList<PlayRecord> records = PlayHistory::readDay(history.folder(), QDate::currentDate());
    QCOMPARE(records.size(), 7);
    // Items 0 to 2 and 5 to 6 were spoken during an outage; 3 and 4 by the cloud.
    const QList<int> standIns{0, 1, 2, 5, 6};
    for (int i = 0; i < records.size(); ++i) {
        const bool standIn = standIns.contains(i);
        QCOMPARE(records[i].result, standIn ? PlayRecord::Result::StandIn : PlayRecord::Result::Done);
        QCOMPARE(records[i].voice, standIn ? QStringLiteral("xf_xiaoyan") : QStringLiteral("tx_101003"));
        QCOMPARE(records[i].reason.contains(QStringLiteral("代播")), standIn);
        QCOMPARE(records[i].reason.contains(QStringLiteral("连不上云端语音服务")), standIn);
    }
}
