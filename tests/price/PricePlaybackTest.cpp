// Price playback driven offscreen: a signal spy stands in for the speech
// worker, and the test answers each item with the finish report the worker
// would send.
#include "common/StopRequest.h"
#include "core/AppSettings.h"
#include "modes/price/PriceFile.h"
#include "modes/price/PriceMode.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
constexpr int kBase = 0x01000000;
const QString kLit = QStringLiteral("background-color:#00FF00");
const QString kUnlit = QStringLiteral("background-color:#DFF7F3");
const QString kGreeting = QStringLiteral("欢迎光临，本店周年庆特大优惠，优惠信息如下");
const QString kMelon = QStringLiteral("西瓜1块9毛8一斤");
const QString kHami = QStringLiteral("哈密瓜两块4毛8一斤");

// The speech worker's side of the conversation.
class FakeWorker
{
public:
    explicit FakeWorker(PriceMode *mode) : items(mode, &PriceMode::OutAudio), m_mode(mode) {}

    int count() const { return int(items.count()); }
    int index(int i) const { return items.at(i).at(0).toInt(); }
    int type(int i) const { return items.at(i).at(1).toInt(); }
    QString content(int i) const { return items.at(i).at(2).toString(); }
    bool wantsReport(int i) const { return items.at(i).at(3).toBool(); }
    QStringList contents() const
    {
        QStringList out;
        for (int i = 0; i < count(); ++i)
            out << content(i);
        return out;
    }
    // The last item has been spoken (or cut): report it.
    void finishLast() { m_mode->ActionFinished(index(count() - 1)); }

    QSignalSpy items;

private:
    PriceMode *m_mode;
};
} // namespace

class PricePlaybackTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loopOffReadsOneRowAndStops_data();
    void loopOffReadsOneRowAndStops();
    void loopOnWrapsSkipsUncheckedRowsAndDucksOnlySpeech();
    void allRowsUncheckedStopsAfterTheCurrentItem();
    void pauseCutsAndTheNextPlayRepeatsTheRow();
    void playBeforeTheCutItemReportsIssuesNothing();
    void rowBeingReadIsDeletedOrReloaded();
    void rowsThatCannotBeReadAreSkipped();
    void goodsWithoutANameAreReadAndKept();
    void startingOnARowThatCannotBeReadReadsOn_data();
    void startingOnARowThatCannotBeReadReadsOn();
    void musicIsAskedForOnlyWhenARowIsRead_data();
    void musicIsAskedForOnlyWhenARowIsRead();
    void emptyTable();
    void openPriceEditorIsClosedForSpeaking();
    void readingRowsSchedulesASaveOnlyForAnEdit();
    void timerControlReadsOnIgnoresPauseAndBreaksAfterTheSentence();
    void timerControlStopWhileIdle();
    void newPriceTaskCancelsAPendingBreak();

private:
    PriceMode *make(const QList<PriceRecord> &records);
    PriceMode *makeFromXml(const QByteArray &priceXml);
    QTableView *table() const { return m_mode->findChild<QTableView *>("tableWidget"); }
    QCheckBox *loopBox() const { return m_mode->findChild<QCheckBox *>("checkBox_recycle"); }
    QPushButton *playButton() const { return m_mode->findChild<QPushButton *>("pushButton_play"); }
    QPushButton *pauseButton() const { return m_mode->findChild<QPushButton *>("pushButton_pause"); }
    // What the tab's pause raises: the stop request of its reader.
    StopRequest &stop() const { return m_mode->reader()->stopRequest(); }
    void setChecked(int row, bool on) { ViewCells::tick(table(), row, on); }
    QString indexCell(int row) const { return ViewCells::text(table(), row, 4); }

    std::unique_ptr<TestLocations> m_where;
    PriceMode *m_mode = nullptr;
};

void PricePlaybackTest::initTestCase()
{
    Q_INIT_RESOURCE(ostrevan);
}

void PricePlaybackTest::init()
{
    m_where = std::make_unique<TestLocations>();
    AppSettings::instance().resetToDefaults();
}

void PricePlaybackTest::cleanup()
{
    delete m_mode;
    m_mode = nullptr;
    m_where.reset();
    AppSettings::instance().resetToDefaults();
}

PriceMode *PricePlaybackTest::make(const QList<PriceRecord> &records)
{
    return makeFromXml(PriceFile::serialize(records, true));
}

PriceMode *PricePlaybackTest::makeFromXml(const QByteArray &priceXml)
{
    QFile f(m_where->dataDir() + "/price.xml");
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(priceXml);
    f.close();
    m_mode = new PriceMode(kBase);
    return m_mode;
}

void PricePlaybackTest::loopOffReadsOneRowAndStops_data()
{
    QTest::addColumn<int>("musicStartType");
    QTest::addColumn<int>("musicSignals");
    QTest::newRow("music with the announcements") << 0 << 1;
    QTest::newRow("music from start-up") << 1 << 0;
}

void PricePlaybackTest::loopOffReadsOneRowAndStops()
{
    QFETCH(int, musicStartType);
    QFETCH(int, musicSignals);
    AppSettings::instance().musicStartType = musicStartType;
    make({PriceRecord::textRow("一号"),
          PriceRecord::goods(QStringLiteral("西瓜"), "1.98", QStringLiteral("一斤")),
          PriceRecord::goods(QStringLiteral("哈密瓜"), "2.48", QStringLiteral("一斤")),
          PriceRecord::textRow("四号"), PriceRecord::textRow("五号")});
    FakeWorker worker(m_mode);
    QSignalSpy startPlay(m_mode, &PriceMode::StartPlay);
    QSignalSpy playMusic(m_mode, &PriceMode::PlayMusic);
    QSignalSpy pauseMusic(m_mode, &PriceMode::PauseMusic);
    QSignalSpy smaller(m_mode, &PriceMode::MusicSmaller);
    loopBox()->setChecked(false);
    ViewCells::setCurrent(table(), 2, 1);
    stop() = true;

    QVERIFY(m_mode->Play());
    QVERIFY(!stop());
    QCOMPARE(worker.count(), 1);
    QCOMPARE(worker.index(0), kBase);
    QCOMPARE(worker.type(0), 0);
    QCOMPARE(worker.content(0), kHami);
    QVERIFY(worker.wantsReport(0));
    QCOMPARE(indexCell(2), QString::number(kBase));
    QCOMPARE(startPlay.count(), 1);
    QCOMPARE(playMusic.count(), musicSignals);
    QCOMPARE(smaller.count(), 0); // the music is not lowered by default
    QCOMPARE(playButton()->styleSheet(), kLit);
    QCOMPARE(pauseButton()->styleSheet(), kUnlit);

    // Pressing play again while the row is out issues nothing.
    QVERIFY(m_mode->Play());
    QCOMPARE(worker.count(), 1);

    worker.finishLast();
    QCOMPARE(worker.count(), 1);
    QCOMPARE(pauseMusic.count(), musicSignals);
    QCOMPARE(playButton()->styleSheet(), kUnlit);
    QCOMPARE(ViewCells::currentRow(table()), 2);

    // Stopped and ready: the next play reads the row again with a new index.
    QVERIFY(m_mode->Play());
    QCOMPARE(worker.count(), 2);
    QCOMPARE(worker.content(1), kHami);
    QCOMPARE(worker.index(1), kBase + 1);
    QCOMPARE(indexCell(2), QString::number(kBase + 1));
}

void PricePlaybackTest::loopOnWrapsSkipsUncheckedRowsAndDucksOnlySpeech()
{
    AppSettings::instance().smallWhenPlaying = 1;
    make(PriceFile::defaultRecords());
    FakeWorker worker(m_mode);
    QSignalSpy smaller(m_mode, &PriceMode::MusicSmaller);
    QSignalSpy normal(m_mode, &PriceMode::MusicNormal);
    setChecked(1, false);
    ViewCells::setCurrent(table(), 2, 1);

    QVERIFY(m_mode->Play());
    QCOMPARE(smaller.count(), 1);
    worker.finishLast(); // -> the pause row
    QCOMPARE(normal.count(), 1);
    QCOMPARE(worker.type(1), 1);
    QCOMPARE(worker.content(1), QString("5000"));
    QCOMPARE(smaller.count(), 1);
    worker.finishLast(); // -> wraps to the greeting
    worker.finishLast(); // -> skips the unchecked melon
    QCOMPARE(ViewCells::currentRow(table()), 2);

    QCOMPARE(worker.contents(), (QStringList{kHami, "5000", kGreeting, kHami}));
    QCOMPARE(smaller.count(), 3);
    QCOMPARE(normal.count(), 3);
    for (int i = 0; i < worker.count(); ++i) {
        QCOMPARE(worker.index(i), kBase + i);
        QVERIFY(worker.wantsReport(i));
    }
    QCOMPARE(indexCell(0), QString::number(kBase + 2));
    QCOMPARE(indexCell(1), QString());
    QCOMPARE(indexCell(2), QString::number(kBase + 3));
    QCOMPARE(indexCell(3), QString::number(kBase + 1));
    QCOMPARE(playButton()->styleSheet(), kLit);
}

void PricePlaybackTest::allRowsUncheckedStopsAfterTheCurrentItem()
{
    make(PriceFile::defaultRecords());
    FakeWorker worker(m_mode);
    QSignalSpy pauseMusic(m_mode, &PriceMode::PauseMusic);
    for (int r = 0; r < 4; ++r)
        setChecked(r, false);

    // Play on an unchecked row still reads it.
    ViewCells::setCurrent(table(), 1, 1);
    QVERIFY(m_mode->Play());
    QCOMPARE(worker.contents(), QStringList{kMelon});

    worker.finishLast();
    QCOMPARE(worker.count(), 1);
    QCOMPARE(pauseMusic.count(), 1);
    QCOMPARE(playButton()->styleSheet(), kUnlit);

    // Playback really stopped: a later report of nothing changes nothing, and
    // play starts afresh.
    QVERIFY(m_mode->Play());
    QCOMPARE(worker.count(), 2);
}

void PricePlaybackTest::pauseCutsAndTheNextPlayRepeatsTheRow()
{
    make(PriceFile::defaultRecords());
    FakeWorker worker(m_mode);
    QSignalSpy pauseMusic(m_mode, &PriceMode::PauseMusic);

    QVERIFY(!m_mode->Pause()); // not playing yet
    QVERIFY(bool(stop()));
    stop() = false;
    pauseMusic.clear();

    ViewCells::setCurrent(table(), 1, 1);
    QVERIFY(m_mode->Play());
    QVERIFY(m_mode->Pause());
    QVERIFY(bool(stop()));
    QCOMPARE(pauseMusic.count(), 1);
    QCOMPARE(pauseButton()->styleSheet(), kLit);
    QCOMPARE(playButton()->styleSheet(), kUnlit);

    // The cut item still reports; paused, nothing follows.
    worker.finishLast();
    QCOMPARE(worker.count(), 1);
    QCOMPARE(pauseMusic.count(), 2);

    QVERIFY(m_mode->Play());
    QVERIFY(!stop());
    QCOMPARE(worker.contents(), (QStringList{kMelon, kMelon}));
    QCOMPARE(indexCell(1), QString::number(kBase + 1));
    QCOMPARE(pauseButton()->styleSheet(), kUnlit);
    QCOMPARE(playButton()->styleSheet(), kLit);
    worker.finishLast();
    QCOMPARE(worker.content(2), kHami);
}

void PricePlaybackTest::playBeforeTheCutItemReportsIssuesNothing()
{
    make(PriceFile::defaultRecords());
    FakeWorker worker(m_mode);
    ViewCells::setCurrent(table(), 1, 1);
    QVERIFY(m_mode->Play());
    QVERIFY(m_mode->Pause());
    QVERIFY(m_mode->Play());
    QCOMPARE(worker.count(), 1);
    QCOMPARE(playButton()->styleSheet(), kLit);
    // The outstanding report carries playback on.
    worker.finishLast();
    QCOMPARE(worker.contents(), (QStringList{kMelon, kHami}));
}

void PricePlaybackTest::rowBeingReadIsDeletedOrReloaded()
{
    make(PriceFile::defaultRecords());
    FakeWorker worker(m_mode);
    ViewCells::setCurrent(table(), 1, 1);
    QVERIFY(m_mode->Play());
    m_mode->DelItem();
    QCOMPARE(ViewCells::rows(table()), 3);
    const int current = ViewCells::currentRow(table());
    QVERIFY(current >= 0);
    const QString expected = current == 1 ? kHami : kGreeting;
    worker.finishLast();
    QCOMPARE(worker.count(), 2);
    QCOMPARE(worker.content(1), expected);
    QCOMPARE(ViewCells::currentRow(table()), current);

    // A reload leaves no current row: the report goes on at the top.
    const QString plan = m_where->dataDir() + "/plan.xml";
    QFile f(plan);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(PriceFile::serialize({PriceRecord::textRow("新一号"), PriceRecord::textRow("新二号")}, true));
    f.close();
    m_mode->LoadFile(plan);
    worker.finishLast();
    QCOMPARE(worker.content(2), QString("新一号"));
}

void PricePlaybackTest::rowsThatCannotBeReadAreSkipped()
{
    // A goods row whose price was lost (edited by hand).
    makeFromXml(QStringLiteral("<PriceRecords recycle=\"true\">"
                               "<record text=\"开始\"/><record name=\"苹果\" unit=\"一斤\"/>"
                               "<record text=\"结束\"/></PriceRecords>")
                    .toUtf8());
    // A text row that was inserted and never filled in.
    ViewCells::setCurrent(table(), 1, 1);
    m_mode->InsertTextRow();
    QCOMPARE(ViewCells::rows(table()), 4);
    FakeWorker worker(m_mode);

    // The goods row without a price cannot be played on its own.
    ViewCells::setCurrent(table(), 1, 1);
    QVERIFY(!m_mode->Play());
    QCOMPARE(worker.count(), 0);
    QFile log(m_where->logFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("PriceMode::Play() ] row = 1, price is NULL"));

    ViewCells::setCurrent(table(), 0, 1);
    QVERIFY(m_mode->Play());
    worker.finishLast(); // skips both unreadable rows
    worker.finishLast(); // wraps to the start
    QCOMPARE(worker.contents(), (QStringList{"开始", "结束", "开始"}));

    // Once every row fails, playback stops.
    QSignalSpy pauseMusic(m_mode, &PriceMode::PauseMusic);
    ViewCells::setText(table(), 0, 1, "  ");
    ViewCells::setText(table(), 3, 1, "");
    worker.finishLast();
    QCOMPARE(worker.count(), 3);
    QCOMPARE(pauseMusic.count(), 1);
    QCOMPARE(playButton()->styleSheet(), kUnlit);
}

// A goods row written without a name (by hand, or by another program) is
// goods all the same: it is read out and stays in price.xml.
void PricePlaybackTest::goodsWithoutANameAreReadAndKept()
{
    makeFromXml(QStringLiteral("<PriceRecords recycle=\"false\">\n"
                               "    <record price=\"3.50\" unit=\"一斤\"/>\n"
                               "    <record name=\"梨\" price=\"2.00\"/>\n"
                               "</PriceRecords>\n")
                    .toUtf8());
    QCOMPARE(ViewCells::rows(table()), 2);
    FakeWorker worker(m_mode);
    ViewCells::setCurrent(table(), 0, 1);
    QVERIFY(m_mode->Play());
    QCOMPARE(worker.count(), 1);
    QCOMPARE(worker.content(0), QStringLiteral("3块5毛一斤"));

    m_mode->SaveFile();
    const PriceFile::Content saved = PriceFile::read(m_where->dataDir() + "/price.xml");
    QCOMPARE(saved.records,
             (QList<PriceRecord>{PriceRecord::goods(QString(), "3.50", QStringLiteral("一斤")),
                                 PriceRecord::goods(QStringLiteral("梨"), "2.00", QString())}));
}

// The play button and a price task of the timetable start the reading; a
// row that cannot be read where they start is passed over like one the loop
// reaches, instead of leaving the list silent.
void PricePlaybackTest::startingOnARowThatCannotBeReadReadsOn_data()
{
    QTest::addColumn<bool>("byTimer"); // a price task, or the play button
    QTest::addColumn<int>("startRow");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("untickedRow"); // -1: every row ticked
    QTest::addColumn<QString>("read");

    QTest::newRow("button, blank text row") << false << 2 << true << -1 << "结束";
    QTest::newRow("button, goods row without price") << false << 1 << false << -1 << "结束";
    QTest::newRow("button, last row blank, wraps") << false << 4 << true << -1 << "开始";
    QTest::newRow("button, unticked row passed over") << false << 2 << false << 3 << "开始";
    QTest::newRow("price task, blank text row") << true << 2 << false << -1 << "结束";
    QTest::newRow("price task, goods row without price") << true << 1 << true << -1 << "结束";
}

void PricePlaybackTest::startingOnARowThatCannotBeReadReadsOn()
{
    QFETCH(bool, byTimer);
    QFETCH(int, startRow);
    QFETCH(bool, loop);
    QFETCH(int, untickedRow);
    QFETCH(QString, read);

    // 0 开始, 1 苹果 without a price, 2 blank, 3 结束, 4 blank
    makeFromXml(QStringLiteral("<PriceRecords recycle=\"true\">"
                               "<record text=\"开始\"/><record name=\"苹果\" unit=\"一斤\"/>"
                               "<record text=\"\"/><record text=\"结束\"/><record text=\" \"/>"
                               "</PriceRecords>")
                    .toUtf8());
    QCOMPARE(ViewCells::rows(table()), 5);
    loopBox()->setChecked(loop);
    if (untickedRow >= 0)
        setChecked(untickedRow, false);
    FakeWorker worker(m_mode);
    QSignalSpy playMusic(m_mode, &PriceMode::PlayMusic);
    ViewCells::setCurrent(table(), startRow, 1);
    if (byTimer)
        m_mode->StartTimerModeControl();
    else
        playButton()->click();
    QCOMPARE(worker.contents(), QStringList{read});
    QCOMPARE(ViewCells::text(table(), ViewCells::currentRow(table()), 1), read);
    QCOMPARE(playButton()->styleSheet(), kLit);
    // Asked for once, however many rows were passed over.
    QCOMPARE(playMusic.count(), 1);
}

// The main window plays the music while any mode still wants it: a start
// that finds nothing to read must not leave price mode wanting it.
void PricePlaybackTest::musicIsAskedForOnlyWhenARowIsRead_data()
{
    QTest::addColumn<QByteArray>("priceXml");
    QTest::addColumn<bool>("byTimer");
    const QByteArray unreadable = QStringLiteral("<PriceRecords recycle=\"true\"><record text=\" \"/>"
                                                 "<record name=\"苹果\" unit=\"一斤\"/></PriceRecords>")
                                      .toUtf8();
    QTest::newRow("button, empty table") << QByteArray("<PriceRecords/>") << false;
    QTest::newRow("button, no readable row") << unreadable << false;
    QTest::newRow("price task, no readable row") << unreadable << true;
}

void PricePlaybackTest::musicIsAskedForOnlyWhenARowIsRead()
{
    QFETCH(QByteArray, priceXml);
    QFETCH(bool, byTimer);
    makeFromXml(priceXml);
    FakeWorker worker(m_mode);
    QSignalSpy playMusic(m_mode, &PriceMode::PlayMusic);
    if (byTimer) {
        m_mode->StartTimerModeControl();
    } else {
        ViewCells::setCurrent(table(), 0, 1);
        playButton()->click();
    }
    QCOMPARE(worker.count(), 0);
    QCOMPARE(playMusic.count(), 0);
    QCOMPARE(playButton()->styleSheet(), kUnlit);
}

void PricePlaybackTest::emptyTable()
{
    make({});
    FakeWorker worker(m_mode);
    QCOMPARE(ViewCells::rows(table()), 0);
    QVERIFY(!m_mode->Play());
    QCOMPARE(worker.count(), 0);

    // A report that arrives after the table was emptied stops playback.
    m_mode->AddTextRow("唯一");
    QVERIFY(m_mode->Play());
    QSignalSpy pauseMusic(m_mode, &PriceMode::PauseMusic);
    table()->model()->removeRows(0, ViewCells::rows(table()));
    worker.finishLast();
    QCOMPARE(worker.count(), 1);
    QCOMPARE(pauseMusic.count(), 1);
    m_mode->AddTextRow("再来");
    QVERIFY(m_mode->Play());
    QCOMPARE(worker.content(1), QString("再来"));
}

void PricePlaybackTest::openPriceEditorIsClosedForSpeaking()
{
    make(PriceFile::defaultRecords());
    FakeWorker worker(m_mode);
    ViewCells::setCurrent(table(), 1, 2);
    m_mode->ProcessTableDoubleClick(1, 2);
    auto *edit = qobject_cast<QLineEdit *>(ViewCells::editor(table(), 1, 2));
    QVERIFY(edit);
    edit->setText("3");
    QVERIFY(m_mode->Play());
    QCOMPARE(worker.content(0), QStringLiteral("西瓜3块一斤"));
    QVERIFY(!ViewCells::editor(table(), 1, 2));
    QCOMPARE(ViewCells::text(table(), 1, 2), QString("3.00"));
}

// Moving from row to row while reading changes nothing worth writing: a save
// per sentence all day long would also keep a pending save alive at any
// moment. Only an edit the move closes has to reach the file.
void PricePlaybackTest::readingRowsSchedulesASaveOnlyForAnEdit()
{
    make(PriceFile::defaultRecords());
    FakeWorker worker(m_mode);
    auto *saveTimer = m_mode->findChild<QTimer *>("m_saveTimer");
    QVERIFY(saveTimer);
    ViewCells::setCurrent(table(), 0, 1);
    saveTimer->stop();

    QVERIFY(m_mode->Play());
    for (int i = 0; i < 5; ++i)
        worker.finishLast();
    QCOMPARE(worker.count(), 6);
    QVERIFY(!saveTimer->isActive());

    // The operator is typing a price on the row reading reaches next.
    const int next = (ViewCells::currentRow(table()) + 1) % ViewCells::rows(table());
    QCOMPARE(next, 2);
    m_mode->ProcessTableDoubleClick(next, 2);
    qobject_cast<QLineEdit *>(ViewCells::editor(table(), next, 2))->setText("6");
    worker.finishLast();
    QCOMPARE(worker.content(6), QStringLiteral("哈密瓜6块一斤"));
    QVERIFY(saveTimer->isActive());
    QCOMPARE(saveTimer->interval(), 1000);
}

void PricePlaybackTest::timerControlReadsOnIgnoresPauseAndBreaksAfterTheSentence()
{
    make(PriceFile::defaultRecords());
    FakeWorker worker(m_mode);
    QSignalSpy pauseMusic(m_mode, &PriceMode::PauseMusic);
    loopBox()->setChecked(false);

    m_mode->StartTimerModeControl();
    QCOMPARE(worker.contents(), QStringList{kGreeting});

    // Neither the pause button nor the main window can pause a price task.
    QVERIFY(!m_mode->Pause());
    QVERIFY(!stop());
    QCOMPARE(pauseMusic.count(), 0);
    QCOMPARE(playButton()->styleSheet(), kLit);

    worker.finishLast();
    worker.finishLast();
    QCOMPARE(worker.contents(), (QStringList{kGreeting, kMelon, kHami}));

    // The task ends while 哈密瓜 is spoken: it is not cut, and nothing follows it.
    m_mode->StopTimerModeControl();
    QVERIFY(!stop());
    QCOMPARE(pauseMusic.count(), 0);
    QCOMPARE(worker.count(), 3);
    worker.finishLast();
    QCOMPARE(worker.count(), 3);
    QCOMPARE(pauseMusic.count(), 1);
    // The stop request stays down, so whatever timer mode queued next is heard.
    QVERIFY(!stop());
    QCOMPARE(playButton()->styleSheet(), kUnlit);

    // Back under the operator: play reads one row again (loop box off).
    QVERIFY(m_mode->Play());
    QCOMPARE(worker.count(), 4);
    QVERIFY(m_mode->Pause());
    QVERIFY(bool(stop()));
}

void PricePlaybackTest::timerControlStopWhileIdle()
{
    make({});
    FakeWorker worker(m_mode);
    QSignalSpy pauseMusic(m_mode, &PriceMode::PauseMusic);
    m_mode->StartTimerModeControl(); // nothing to read
    QCOMPARE(worker.count(), 0);
    m_mode->StopTimerModeControl();
    QCOMPARE(pauseMusic.count(), 1);
    QVERIFY(!stop());
    // Control is back with the operator.
    m_mode->AddTextRow("一号");
    QVERIFY(m_mode->Play());
    QVERIFY(m_mode->Pause());
}

void PricePlaybackTest::newPriceTaskCancelsAPendingBreak()
{
    make(PriceFile::defaultRecords());
    FakeWorker worker(m_mode);
    loopBox()->setChecked(false);
    m_mode->StartTimerModeControl();
    m_mode->StopTimerModeControl();
    m_mode->StartTimerModeControl(); // the next price task starts at once
    QCOMPARE(worker.count(), 1);
    worker.finishLast();
    QCOMPARE(worker.contents(), (QStringList{kGreeting, kMelon}));
}

QTEST_MAIN(PricePlaybackTest)
#include "PricePlaybackTest.moc"
