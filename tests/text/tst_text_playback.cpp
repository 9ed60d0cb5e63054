// Playback of the text tab, with a stand-in for the speech worker that keeps
// the tab's queued items (from spies on OutAudio and DelRecord, with the
// worker's queue rules) and answers with finish reports.
#include "common/StopRequest.h"
#include "core/AppSettings.h"
#include "modes/text/SimplePlay.h"
#include "modes/text/TextListFile.h"
#include "support/ModalAnswerer.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"
#include "widgets/MyMessageBox.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {
// Tests the text tab's playback (SimplePlay) against a fake speech worker: FakeWorker spies on
// OutAudio and DelRecord, keeps a queue and a history of Items, and calls ActionFinished for each
// finished item flagged to report. Each test writes a list file through open(), builds a fresh
// SimplePlay from it, and drives it with buttons, keys, context-menu actions or direct calls. It
// then steps the fake worker and checks the queued items, play state, button style sheets and
// music signals. Trace records the order of signals for the music checks. FakeWorker must be built
// after open() and before the first play, since its spies only see signals raised after that.
struct Item
{
    // The four fields mirror OutAudio's arguments in order: row index, item type, content, and
    // whether the finished item reports back.
    int index;
    int type;
    QString content;
    // When true, finish() calls ActionFinished with index, and takeReporting() and runToReport()
    // stop at this item.
    bool report;
    bool operator==(const Item &o) const
    {
        // Every field is compared, so a QCOMPARE on two lists checks both the order and each
        // argument.
        return index == o.index && type == o.type && content == o.content && report == o.report;
    }
};

// Found by argument-dependent lookup when QCOMPARE prints a mismatch.
char *toString(const Item &i)
{
    // QTest takes ownership of the returned buffer; a mismatch prints, for example, {1, 0, "二, .",
    // report}.
    return QTest::toString(QStringLiteral("{%1, %2, \"%3\", %4}")
                               .arg(i.index)
                               .arg(i.type)
                               .arg(i.content)
                               .arg(i.report ? "report" : "-"));
}

// The speech worker as the tab sees it: items queue up in arrival order,
// DelRecord drops the first still-queued item of that index, an item once
// taken is beyond its reach, and a finished item that asked for it reports.
class FakeWorker
{
public:
    // m_context is the receiver of both lambdas, so they are disconnected when the FakeWorker is
    // destroyed.
    explicit FakeWorker(SimplePlay &sp)
        : m_sp(sp), m_out(&sp, &SimplePlay::OutAudio), m_del(&sp, &SimplePlay::DelRecord)
    {
        // The spies record first; syncing on every signal keeps additions and
        // deletions in the order the tab made them.
        QObject::connect(&sp, &SimplePlay::OutAudio, &m_context, [this] { sync(); });
        QObject::connect(&sp, &SimplePlay::DelRecord, &m_context, [this] { sync(); });
    }

    // Everything queued so far, in order (taken or not).
    QList<Item> history()
    {
        // Calling sync() again is harmless: the seen counters make each spy entry count once.
        sync();
        return m_history;
    }
    QList<Item> queue()
    {
        sync();
        return m_queue;
    }
    // The worker starts the next item.
    Item take()
    {
        sync();
        // qFatal aborts the whole run when a test takes more items than the tab queued.
        if (m_queue.isEmpty())
            qFatal("the worker has nothing to take");
        // The item leaves m_queue but stays in m_history, so a later DelRecord for its index can
        // no longer remove it.
        return m_queue.takeFirst();
    }
    // Takes items up to the next one that will report, and starts that one.
    Item takeReporting()
    {
        // Non-reporting items, such as the trailing wait of a row, are dropped silently; if
        // nothing ahead reports, take() ends in qFatal.
        for (;;) {
            const Item item = take();
            if (item.report)
                return item;
        }
    }
    void finish(const Item &item)
    {
        // Only reporting items produce a call; the queue is left unchanged.
        if (item.report)
            m_sp.ActionFinished(item.index);
    }
    // Works through the queue until one item has reported; returns it.
    Item runToReport()
    {
        // Example: after Play on row 1 with loop off, the queue holds {1,0,"二, .",true} and
        // {1,1,"800",false}; this takes the first item and reports index 1, leaving the wait
        // queued.
        const Item item = takeReporting();
        finish(item);
        return item;
    }

private:
    void sync()
    {
        // Each DelRecord removes only the first still-queued item with its index; if none is
        // queued, it removes nothing.
        for (; m_delSeen < m_del.size(); ++m_delSeen) {
            const int index = m_del.at(m_delSeen).at(0).toInt();
            for (int i = 0; i < m_queue.size(); ++i) {
                if (m_queue.at(i).index == index) {
                    m_queue.removeAt(i);
                    break;
                }
            }
        }
        for (; m_outSeen < m_out.size(); ++m_outSeen) {
            const QList<QVariant> &a = m_out.at(m_outSeen);
            // Argument positions follow OutAudio's signature (int, int, QString, bool).
            const Item item{a.at(0).toInt(), a.at(1).toInt(), a.at(2).toString(), a.at(3).toBool()};
            m_queue << item;
            m_history << item;
        }
    }

    SimplePlay &m_sp;
    QObject m_context;
    QSignalSpy m_out;
    QSignalSpy m_del;
    // Counts of spy entries already applied to m_queue and m_history.
    qsizetype m_outSeen = 0;
    qsizetype m_delSeen = 0;
    // m_queue holds items not yet taken; m_history keeps every queued item and never shrinks.
    QList<Item> m_queue;
    QList<Item> m_history;
};

// The order in which the tab raises its signals, for the music checks.
class Trace : public QObject
{
public:
    explicit Trace(SimplePlay &sp)
    {
        // OutAudio contributes only its content, so a wait item shows up bare, for example "800".
        connect(&sp, &SimplePlay::OutAudio, this,
                [this](int, int, const QString &content, bool) { events << content; });
        connect(&sp, &SimplePlay::StartPlay, this, [this] { events << "Start"; });
        connect(&sp, &SimplePlay::PlayMusic, this, [this] { events << "PlayMusic"; });
        connect(&sp, &SimplePlay::PauseMusic, this, [this] { events << "PauseMusic"; });
        connect(&sp, &SimplePlay::MusicSmaller, this, [this] { events << "Smaller"; });
        connect(&sp, &SimplePlay::MusicNormal, this, [this] { events << "Normal"; });
    }
    QStringList take()
    {
        QStringList out;
        // Swapping clears events, so each comparison sees only the signals raised since the
        // previous take().
        out.swap(events);
        return out;
    }
    QStringList events;
};

QString spokenText(const Item &i)
{
    // Type 0 is spoken as is; any other type is a wait, for example {1,1,"800",false} gives "wait
    // 800".
    return i.type == 0 ? i.content : QStringLiteral("wait ") + i.content;
}

QStringList spoken(const QList<Item> &items)
{
    QStringList out;
    for (const Item &i : items)
        out << spokenText(i);
    return out;
}

// Compared exactly against the buttons' styleSheet(), so any spacing difference fails the check.
const QString kActive = QStringLiteral("background-color:#00FF00");
const QString kNeutral = QStringLiteral("background-color:#DFF7F3");
} // namespace

class TextPlaybackTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(ostrevan); }
    void init()
    {
        // Each test gets fresh locations and default settings, so no list file or setting carries
        // over from an earlier test.
        m_loc = std::make_unique<TestLocations>();
        AppSettings::instance().resetToDefaults();
    }
    void cleanup()
    {
        // The tab goes first, then any message boxes left open (such as the one in
        // playCurrentRow), and the locations last.
        m_sp.reset();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<MyMessageBox *>(w))
                w->close();
        }
        m_loc.reset();
    }

    void loopOffSpeaksOneRow();
    void loopGoesRoundFromTheCurrentRow();
    void pauseRowIsOneWaitWithReport();
    void pauseCutsTheRowAndPlayRepeatsIt();
    void playBeforeTheCutRowReported_data();
    void playBeforeTheCutRowReported();
    void typingWhileLoopingWaitsItsTurn();
    void enterWhileStoppedAddsAndSpeaksTheRow();
    void playCurrentRow();
    void deletingTheRowBeingSpoken_data();
    void deletingTheRowBeingSpoken();
    void musicFollowsTheSettings_data();
    void musicFollowsTheSettings();
    void emptyList();
    void musicIsLetGoWhenNothingIsLeftToSpeak_data();
    void musicIsLetGoWhenNothingIsLeftToSpeak();

private:
    SimplePlay &open(const QStringList &rows, bool loop = false)
    {
        // The list is written to SimpleMode.xml before SimplePlay is built, and the tests then
        // expect the tab to show exactly these rows and this loop setting.
        const QByteArray bytes = TextListFile::print(loop, rows);
        QFile f(m_loc->dataDir() + "/SimpleMode.xml");
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the list");
        f.close();
        // Replaces any earlier tab; the returned reference stays valid until the next open() or
        // cleanup().
        m_sp = std::make_unique<SimplePlay>(0);
        return *m_sp;
    }
    // Widgets are looked up by object name; findChild returns nullptr if a name is not found.
    QListView *list() { return m_sp->findChild<QListView *>("listWidget_Record"); }
    QCheckBox *loopBox() { return m_sp->findChild<QCheckBox *>("checkBox_recycle"); }
    QPushButton *playButton() { return m_sp->findChild<QPushButton *>("pushButton_DoPlay"); }
    QPushButton *pauseButton() { return m_sp->findChild<QPushButton *>("pushButton_pause"); }
    QLineEdit *entry() { return m_sp->findChild<QLineEdit *>("lineEdit_PlayContent"); }
    QAction *action(const QString &text)
    {
        // Matches the exact text among the list view's actions; qFatal if none matches.
        for (QAction *a : list()->actions()) {
            if (a->text() == text)
                return a;
        }
        qFatal("no action %s", qPrintable(text));
    }
    QByteArray logText() const
    {
        QFile f(m_loc->logFile());
        // An unreadable log reads as empty, so a contains() check on it fails.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<TestLocations> m_loc;
    std::unique_ptr<SimplePlay> m_sp;
};

void TextPlaybackTest::loopOffSpeaksOneRow()
{
    SimplePlay &sp = open({"一", "二", "三"});
    FakeWorker worker(sp);
    QSignalSpy started(&sp, &SimplePlay::StartPlay);
    QSignalSpy pausedMusic(&sp, &SimplePlay::PauseMusic);
    ViewCells::setCurrent(list(), 1);
    QCOMPARE(playButton()->styleSheet(), kNeutral);

    playButton()->click();
    // Play queues the current row's text with ", ." appended and a non-reporting wait, both
    // carrying the row index 1.
    QCOMPARE(worker.queue(), QList<Item>({{1, 0, "二, .", true}, {1, 1, "800", false}}));
    QCOMPARE(started.count(), 1);
    QCOMPARE(sp.playState(), PlayState::Playing);
    QVERIFY(!sp.isReady());
    QCOMPARE(playButton()->styleSheet(), kActive);
    QCOMPARE(pauseButton()->styleSheet(), kNeutral);

    // A report the tab is not waiting for changes nothing.
    sp.ActionFinished(7);
    QCOMPARE(sp.playState(), PlayState::Playing);
    QVERIFY(!sp.isReady());

    // Loop is off, so the report of row 1 ends playback instead of moving to row 2.
    worker.runToReport();
    QCOMPARE(sp.playState(), PlayState::Stopped);
    QVERIFY(sp.isReady());
    QCOMPARE(playButton()->styleSheet(), kNeutral);
    QCOMPARE(pausedMusic.count(), 1);
    QCOMPARE(worker.history().size(), 2); // nothing more queued
    QCOMPARE(ViewCells::currentRow(list()), 1);
}

void TextPlaybackTest::loopGoesRoundFromTheCurrentRow()
{
    SimplePlay &sp = open({"一", "二", "三"}, true);
    FakeWorker worker(sp);
    QSignalSpy started(&sp, &SimplePlay::StartPlay);
    QVERIFY(loopBox()->isChecked());
    ViewCells::setCurrent(list(), 2);
    playButton()->click();
    QList<int> currentRows;
    // Three reports: 三 reports and row 0 is queued, then 一 and row 1, then 二 and row 2, which
    // gives current rows 0, 1, 2.
    for (int i = 0; i < 3; ++i) {
        worker.runToReport();
        currentRows << ViewCells::currentRow(list());
    }
    QCOMPARE(spoken(worker.history()), QStringList({"三, .", "wait 800", "一, .", "wait 800", "二, .",
                                                    "wait 800", "三, .", "wait 800"}));
    QCOMPARE(worker.history().at(2), (Item{0, 0, "一, .", true}));
    QCOMPARE(worker.history().at(3), (Item{0, 1, "800", false}));
    QCOMPARE(currentRows, QList<int>({0, 1, 2}));
    // One StartPlay for the click plus one for each of the three reports.
    QCOMPARE(started.count(), 4);
    QCOMPARE(sp.playState(), PlayState::Playing);
}

void TextPlaybackTest::pauseRowIsOneWaitWithReport()
{
    // The padded pause row still becomes a single wait item that itself reports, with no trailing
    // wait, as the expected history shows.
    SimplePlay &sp = open({"一", "  延时3秒 ", "二"}, true);
    FakeWorker worker(sp);
    ViewCells::setCurrent(list(), 0);
    sp.Play();
    // The second report walks past row 0's wait and stops at the pause row's "3000", whose report
    // then queues row 2.
    worker.runToReport();
    worker.runToReport();
    QCOMPARE(worker.history(), QList<Item>({{0, 0, "一, .", true},
                                            {0, 1, "800", false},
                                            {1, 1, "3000", true},
                                            {2, 0, "二, .", true},
                                            {2, 1, "800", false}}));
}

void TextPlaybackTest::pauseCutsTheRowAndPlayRepeatsIt()
{
    SimplePlay &sp = open({"一", "二"}, true);
    FakeWorker worker(sp);
    QSignalSpy pausedMusic(&sp, &SimplePlay::PauseMusic);
    ViewCells::setCurrent(list(), 0);
    playButton()->click();
    // The row's text is now being spoken, so Pause interrupts it mid-row.
    const Item cut = worker.take();

    pauseButton()->click();
    QVERIFY(bool(sp.player()->stopRequest()));
    QCOMPARE(sp.playState(), PlayState::Paused);
    QCOMPARE(pauseButton()->styleSheet(), kActive);
    QCOMPARE(playButton()->styleSheet(), kNeutral);
    QCOMPARE(pausedMusic.count(), 1);
    // A second press finds nothing playing.
    QVERIFY(!sp.Pause());
    QVERIFY(logText().contains("is not playing, no need to pause"));

    // The report of the cut row arrives late; the tab stays paused and queues nothing.
    worker.finish(cut);
    QCOMPARE(sp.playState(), PlayState::Paused);
    QVERIFY(sp.isReady());
    QCOMPARE(pausedMusic.count(), 3);
    QCOMPARE(worker.history().size(), 2);

    // Play again clears the stop request and requeues row 0, the cut row, not row 1.
    playButton()->click();
    QVERIFY(!sp.player()->stopRequest());
    QCOMPARE(sp.playState(), PlayState::Playing);
    QCOMPARE(pauseButton()->styleSheet(), kNeutral);
    QCOMPARE(worker.history().mid(2), QList<Item>({{0, 0, "一, .", true}, {0, 1, "800", false}}));
}

void TextPlaybackTest::playBeforeTheCutRowReported_data()
{
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QStringList>("afterReport");
    // state is compared with int(playState()): 1 is the playing state and 0 the stopped one, as
    // the row names say.
    QTest::addColumn<int>("state");
    QTest::newRow("loop on: the next row") << true << QStringList{"二, .", "wait 800"} << 1;
    QTest::newRow("loop off: stops") << false << QStringList() << 0;
}

void TextPlaybackTest::playBeforeTheCutRowReported()
{
    QFETCH(bool, loop);
    QFETCH(QStringList, afterReport);
    QFETCH(int, state);
    SimplePlay &sp = open({"一", "二"}, loop);
    FakeWorker worker(sp);
    ViewCells::setCurrent(list(), 0);
    playButton()->click();
    const Item cut = worker.take();
    QVERIFY(sp.Pause());

    // Play before the cut row has reported queues nothing: the tab shows Playing and waits for
    // that report.
    playButton()->click();
    QCOMPARE(worker.history().size(), 2); // nothing new queued
    QCOMPARE(sp.playState(), PlayState::Playing);
    QVERIFY(!sp.isReady());
    QCOMPARE(playButton()->styleSheet(), kActive);

    // The late report then carries on normally: with loop on it moves to row 1, with loop off it
    // stops.
    worker.finish(cut);
    QCOMPARE(spoken(worker.history().mid(2)), afterReport);
    QCOMPARE(int(sp.playState()), state);
}

void TextPlaybackTest::typingWhileLoopingWaitsItsTurn()
{
    SimplePlay &sp = open({"一", "二"}, true);
    FakeWorker worker(sp);
    ViewCells::setCurrent(list(), 0);
    sp.Play();

    entry()->insert(QStringLiteral("  新的一行 "));
    // Return adds the trimmed text as the last row and empties the entry, but while playing it
    // neither moves the current row nor queues anything.
    QTest::keyClick(entry(), Qt::Key_Return);
    QCOMPARE(ViewCells::rows(list()), 3);
    QCOMPARE(ViewCells::text(list(), 2), QStringLiteral("新的一行"));
    QVERIFY(entry()->text().isEmpty());
    QCOMPARE(ViewCells::currentRow(list()), 0);
    QCOMPARE(worker.history().size(), 2);
    QVERIFY(logText().contains("is playing now"));

    // The new row takes its turn: these reports speak 二, then 新的一行, then wrap round to 一.
    worker.runToReport();
    worker.runToReport();
    worker.runToReport();
    QCOMPARE(spoken(worker.history()), QStringList({"一, .", "wait 800", "二, .", "wait 800", "新的一行, .",
                                                    "wait 800", "一, .", "wait 800"}));
}

void TextPlaybackTest::enterWhileStoppedAddsAndSpeaksTheRow()
{
    SimplePlay &sp = open({"一"});
    FakeWorker worker(sp);
    QSignalSpy music(&sp, &SimplePlay::PlayMusic);
    sp.player()->stopRequest() = true; // left over from an earlier pause
    ViewCells::setCurrent(list(), 0);  // as a click leaves it
    const QString sentence = QStringLiteral("欢迎光临本店，今天全场八折");
    entry()->insert(sentence);
    // Enter as well as Return is accepted; while stopped, the new row becomes row 1 and is spoken
    // at once.
    QTest::keyClick(entry(), Qt::Key_Enter);

    QCOMPARE(ViewCells::currentRow(list()), 1);
    // Only the new row is selected, so Delete would take that row alone.
    QCOMPARE(ViewCells::selectedRows(list()), QList<int>({1}));
    QCOMPARE(worker.queue(), QList<Item>({{1, 0, sentence + ", .", true}, {1, 1, "800", false}}));
    // Adding a row while stopped clears the leftover stop request and asks for music once.
    QVERIFY(!sp.player()->stopRequest());
    QCOMPARE(music.count(), 1);
    QVERIFY(list()->hasFocus() || !QApplication::focusWidget());
    // The list file is polled until it holds both rows, for up to 3000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(TextListFile::read(m_loc->dataDir() + "/SimpleMode.xml").rows,
                              QStringList({"一", sentence}), 3000);
}

void TextPlaybackTest::playCurrentRow()
{
    SimplePlay &sp = open({"一", "二"}, true);
    FakeWorker worker(sp);
    QSignalSpy music(&sp, &SimplePlay::PlayMusic);
    ViewCells::setCurrent(list(), 0);
    sp.Play();

    action("播放当前行")->trigger();
    MyMessageBox *box = nullptr;
    // The box is found as the visible MyMessageBox among the top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *b = qobject_cast<MyMessageBox *>(w); b && b->isVisible())
            box = b;
    }
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("温馨提示"));
    QCOMPARE(box->findChild<QLabel *>("label")->text(), QStringLiteral("正在播放中，请稍候！"));
    QVERIFY(loopBox()->isChecked());
    // While playing, the action only shows the box: nothing is queued and loop stays ticked.
    QCOMPARE(worker.history().size(), 2);
    box->close();

    // Stopped: loop unticked, the current row once, no music, stop request untouched.
    sp.Pause();
    // The report of the row cut by Pause; the stop request set by Pause is still set afterwards.
    worker.runToReport();
    QVERIFY(bool(sp.player()->stopRequest()));
    ViewCells::setCurrent(list(), 1);
    action("播放当前行")->trigger();
    QVERIFY(!loopBox()->isChecked());
    QVERIFY(bool(sp.player()->stopRequest()));
    QCOMPARE(music.count(), 0);
    QCOMPARE(spoken(worker.history().mid(2)), QStringList({"二, .", "wait 800"}));
    worker.runToReport();
    QCOMPARE(sp.playState(), PlayState::Stopped);
    QCOMPARE(worker.history().size(), 4);

    // No current row: nothing at all.
    ViewCells::setCurrent(list(), -1);
    sp.PlaySelect();
    QCOMPARE(worker.history().size(), 4);
}

void TextPlaybackTest::deletingTheRowBeingSpoken_data()
{
    QTest::addColumn<bool>("alreadyTaken");
    QTest::newRow("worker is speaking it") << true;
    QTest::newRow("still queued behind other items") << false;
}

void TextPlaybackTest::deletingTheRowBeingSpoken()
{
    QFETCH(bool, alreadyTaken);
    SimplePlay &sp = open({"一", "二", "三", "四"}, true);
    FakeWorker worker(sp);
    ViewCells::setCurrent(list(), 1);
    sp.Play();
    // Value-initialized; only used when the worker took the row's text before the deletion.
    Item speaking{};
    if (alreadyTaken)
        speaking = worker.take();

    // DelTmpPlay acts on the current row, row 1 (二), the one Play queued.
    ViewCells::setCurrent(list(), 1);
    sp.DelTmpPlay();
    QCOMPARE(ViewCells::rows(list()), 3);
    const QString thenCurrent = ViewCells::text(list(), ViewCells::currentRow(list()));
    // Items queued by the deletion itself are excluded; the next report must queue the row that
    // the deletion made current.
    const qsizetype before = worker.history().size();
    if (alreadyTaken)
        worker.finish(speaking); // comes late; the tab waits for its stand-in
    worker.runToReport();

    QList<Item> after = worker.history().mid(before);
    QCOMPARE(after.size(), 2);
    QCOMPARE(after.first().content, thenCurrent + ", .");
    QCOMPARE(ViewCells::text(list(), ViewCells::currentRow(list())), thenCurrent);
    // Exactly one row goes on: the next report moves one step further.
    worker.runToReport();
    after = worker.history().mid(before);
    QCOMPARE(after.size(), 4);
    QCOMPARE(after.at(2).content, ViewCells::text(list(), ViewCells::currentRow(list())) + ", .");
    QVERIFY(after.at(2).content != after.at(0).content);
    // No item for the deleted row is queued after the deletion.
    for (const Item &i : after)
        QVERIFY(i.content != QStringLiteral("二, ."));
    int reportsQueued = 0;
    // Counts report flags left in the queue; exactly one means only one report is pending to keep
    // the loop going.
    for (const Item &i : worker.queue())
        reportsQueued += i.report;
    QCOMPARE(reportsQueued, 1);
}

void TextPlaybackTest::musicFollowsTheSettings_data()
{
    QTest::addColumn<int>("smallWhenPlaying");
    QTest::addColumn<int>("musicStartType");
    // Six lists, one per trace.take() in the test: after the play click, after each of three
    // reports, after Pause, and after the cut item's late report.
    QTest::addColumn<QList<QStringList>>("steps");

    // With smallWhenPlaying 1, Smaller comes before each spoken row and Normal at each report;
    // with musicStartType 0, PlayMusic comes on play and PauseMusic on pause.
    QTest::newRow("lowered while speaking, music with the broadcast")
        << 1 << 0
        << QList<QStringList>{
               {"PlayMusic", "Smaller", "一, .", "800", "Start"}, // play button
               {"Normal", "1000", "Start"},                       // report of 一
               {"Normal", "Smaller", "二, .", "800", "Start"},    // report of the pause
               {"Normal", "Smaller", "一, .", "800", "Start"},    // report of 二
               {"PauseMusic"},                                    // pause
               {"Normal", "PauseMusic"},                          // report while paused
           };
    // The music keeps playing through the pause: it must not stay lowered.
    QTest::newRow("lowered while speaking, music from start-up")
        << 1 << 1
        << QList<QStringList>{{"Smaller", "一, .", "800", "Start"},
                              {"Normal", "1000", "Start"},
                              {"Normal", "Smaller", "二, .", "800", "Start"},
                              {"Normal", "Smaller", "一, .", "800", "Start"},
                              {},
                              {"Normal"}};
    QTest::newRow("not lowered, music from start-up")
        << 0 << 1 << QList<QStringList>{{"一, .", "800", "Start"},
                                        {"1000", "Start"},
                                        {"二, .", "800", "Start"},
                                        {"一, .", "800", "Start"},
                                        {},
                                        {}};
}

void TextPlaybackTest::musicFollowsTheSettings()
{
    QFETCH(int, smallWhenPlaying);
    QFETCH(int, musicStartType);
    QFETCH(QList<QStringList>, steps);
    // Both settings are set before open(), which builds the tab.
    AppSettings::instance().smallWhenPlaying = smallWhenPlaying;
    AppSettings::instance().musicStartType = musicStartType;
    SimplePlay &sp = open({"一", "延时1秒", "二"}, true);
    FakeWorker worker(sp);
    Trace trace(sp);
    ViewCells::setCurrent(list(), 0);

    playButton()->click();
    QCOMPARE(trace.take(), steps.at(0));
    worker.runToReport();
    QCOMPARE(trace.take(), steps.at(1));
    worker.runToReport();
    QCOMPARE(trace.take(), steps.at(2));
    worker.runToReport();
    QCOMPARE(trace.take(), steps.at(3));
    // After 二 has reported, this skips its wait and takes the wrapped 一, so 一 is being spoken when
    // Pause comes.
    const Item cut = worker.takeReporting();
    sp.Pause();
    QCOMPARE(trace.take(), steps.at(4));
    worker.finish(cut);
    QCOMPARE(trace.take(), steps.at(5));
}

void TextPlaybackTest::emptyList()
{
    SimplePlay &sp = open({});
    FakeWorker worker(sp);
    QSignalSpy music(&sp, &SimplePlay::PlayMusic);
    playButton()->click();
    // Nothing to accompany: the music is not asked for.
    QCOMPARE(music.count(), 0);
    // On an empty list Play returns false and the tab stays stopped and ready.
    QVERIFY(!sp.Play());
    QCOMPARE(sp.playState(), PlayState::Stopped);
    QVERIFY(sp.isReady());
    QVERIFY(worker.history().isEmpty());

    // Emptied while looping: the next report ends playback, nothing is queued.
    sp.AddRecord("一");
    sp.AddRecord("二");
    loopBox()->setChecked(true);
    sp.Play();
    const Item speaking = worker.take();
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("是"));
    sp.DelAll();
    QCOMPARE(ViewCells::rows(list()), 0);
    // The spy starts after DelAll, so it counts only the PauseMusic raised from the report onward.
    QSignalSpy pausedMusic(&sp, &SimplePlay::PauseMusic);
    const qsizetype before = worker.history().size();
    worker.finish(speaking);
    worker.runToReport();
    QCOMPARE(sp.playState(), PlayState::Stopped);
    QVERIFY(sp.isReady());
    QCOMPARE(worker.history().size(), before);
    // Playback has ended: the music that goes with it is let go.
    QCOMPARE(pausedMusic.count(), 1);
    QVERIFY(worker.queue().isEmpty());
}

// The main window plays the music while any mode still wants it; a mode that
// asked for it must let it go once it has nothing to speak, or no other mode
// can ever pause it.
void TextPlaybackTest::musicIsLetGoWhenNothingIsLeftToSpeak_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("emptyWhileSpeaking");
    QTest::newRow("播放 on an empty list") << QStringList() << false;
    QTest::newRow("list emptied while looping") << QStringList{"一", "二"} << true;
}

void TextPlaybackTest::musicIsLetGoWhenNothingIsLeftToSpeak()
{
    QFETCH(QStringList, rows);
    QFETCH(bool, emptyWhileSpeaking);
    SimplePlay &sp = open(rows, true);
    FakeWorker worker(sp);
    Trace trace(sp);
    // With no rows the click alone must leave the tab stopped; otherwise the list is emptied while
    // a row is being spoken.
    playButton()->click();
    if (emptyWhileSpeaking) {
        const Item speaking = worker.takeReporting();
        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("是"));
        sp.DelAll();
        QCOMPARE(ViewCells::rows(list()), 0);
        worker.finish(speaking);
        // Runs the worker until nothing is left queued, so every pending report has been
        // delivered.
        while (!worker.queue().isEmpty())
            worker.runToReport();
    }
    QCOMPARE(sp.playState(), PlayState::Stopped);
    // The filter is case-sensitive and keeps PlayMusic and PauseMusic but not Smaller or Normal,
    // so either no music was asked for or the last request lets it go.
    QStringList music = trace.take().filter(QStringLiteral("Music"));
    QVERIFY2(music.isEmpty() || music.last() == QStringLiteral("PauseMusic"), qPrintable(music.join(' ')));
}

// One test application runs every private slot in the order declared, with init() and cleanup()
// around each test function.
QTEST_MAIN(TextPlaybackTest)
#include "tst_text_playback.moc"
