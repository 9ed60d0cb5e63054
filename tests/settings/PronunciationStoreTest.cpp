// The operator's pronunciation list: saving it takes effect at once and cleans
// the speech cache when the current voice is local, so no recording with the
// old reading is replayed; the 读音表 dialog edits it.
#include "settings/PronunciationStore.h"
#include "core/AppSettings.h"
#include "settings/PronunciationDialog.h"
#include "speech/reading/MandarinReader.h"
#include "support/ModalAnswerer.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>

class PronunciationStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void savingCleansTheCacheOfTheLocalVoice_data();
    void savingCleansTheCacheOfTheLocalVoice();
    void dialogSavesTheTable();
    void dialogRefusesABadReading();
    void listenRefusesTheLineAsSaveWould();

private:
    void putCachedRecording();
    int cachedFiles() const;
    std::unique_ptr<TestLocations> m_locations;
};

void PronunciationStoreTest::init()
{
    m_locations = std::make_unique<TestLocations>();
    // Every test starts from an empty saved list, so a list saved by one test cannot change the
    // readings in the next.
    PronunciationStore::save(PronunciationList());
}

void PronunciationStoreTest::cleanup()
{
    // The voice goes back to xf_xiaoyan because the data-driven test switches the shared
    // AppSettings voice, and that singleton outlives each test.
    AppSettings::instance().setYusheng(QStringLiteral("xf_xiaoyan"));
    m_locations.reset();
}

void PronunciationStoreTest::putCachedRecording()
{
    QVERIFY(QDir().mkpath(m_locations->cacheDir()));
    // The file name is appended straight to cacheDir(), so that path is used as if it ends with a
    // separator. The 44 zero bytes are only counted by cachedFiles, never played.
    QFile wav(m_locations->cacheDir() + QStringLiteral("0123456789abcdef0123456789abcdef.wav"));
    QVERIFY(wav.open(QIODevice::WriteOnly));
    wav.write(QByteArray(44, '\0'));
}

int PronunciationStoreTest::cachedFiles() const
{
    return int(QDir(m_locations->cacheDir()).entryList(QDir::Files).size());
}

void PronunciationStoreTest::savingCleansTheCacheOfTheLocalVoice_data()
{
    QTest::addColumn<QString>("voice");
    QTest::addColumn<int>("filesLeft");
    // Both xf_ voices are local, so saving empties the cache. The tx_ cloud voice keeps its one
    // cached recording.
    QTest::newRow("local female") << "xf_xiaoyan" << 0;
    QTest::newRow("local male") << "xf_xiaoyu" << 0;
    QTest::newRow("cloud") << "tx_101000" << 1; // the cloud voice reads on its own
}

void PronunciationStoreTest::savingCleansTheCacheOfTheLocalVoice()
{
    QFETCH(QString, voice);
    QFETCH(int, filesLeft);
    AppSettings::instance().setYusheng(voice);
    putCachedRecording();
    QCOMPARE(cachedFiles(), 1);
    // The reading is taken before the save, so the test can show "yin2 hang2 ka3" becoming "yin2
    // xing2 ka3" in the same shared reader with no reload step.
    const QString before = MandarinReader::shared().pinyinLine(QStringLiteral("银行卡"));

    PronunciationList list;
    list.setEntries({{QStringLiteral("银行"), QStringLiteral("yin2 xing2")}});
    QVERIFY(PronunciationStore::save(list));

    QCOMPARE(cachedFiles(), filesLeft);
    QCOMPARE(before, QStringLiteral("yin2 hang2 ka3"));
    QCOMPARE(MandarinReader::shared().pinyinLine(QStringLiteral("银行卡")), QStringLiteral("yin2 xing2 ka3"));
    QCOMPARE(PronunciationStore::load().entries(), list.entries());
}

void PronunciationStoreTest::dialogSavesTheTable()
{
    PronunciationList start;
    start.setEntries({{QStringLiteral("乐购"), QStringLiteral("le4 gou4")}});
    QVERIFY(PronunciationStore::save(start));
    putCachedRecording();

    PronunciationDialog dialog;
    QTableView *table = dialog.table();
    QCOMPARE(ViewCells::rows(table), 1);
    QCOMPARE(ViewCells::text(table, 0, 0), QStringLiteral("乐购"));
    dialog.AddRow();
    ViewCells::setText(table, 1, 0, QStringLiteral("重庆"));
    // A reading typed with tone marks is stored as numbered syllables: "chóng qìng" is saved as
    // "chong2 qing4".
    ViewCells::setText(table, 1, 1, QStringLiteral("chóng qìng"));
    // The row left with both cells empty is dropped, so two entries are saved rather than three,
    // and the dialog is still accepted and the cache cleaned.
    dialog.AddRow(); // left empty: no entry
    dialog.SaveList();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QList<PronunciationList::Entry> expected{{QStringLiteral("乐购"), QStringLiteral("le4 gou4")},
                                                   {QStringLiteral("重庆"), QStringLiteral("chong2 qing4")}};
    QCOMPARE(PronunciationStore::load().entries(), expected);
    QCOMPARE(cachedFiles(), 0);
}

void PronunciationStoreTest::dialogRefusesABadReading()
{
    putCachedRecording();
    PronunciationDialog dialog;
    dialog.AddRow();
    ViewCells::setText(dialog.table(), 0, 0, QStringLiteral("乐购"));
    // The reading cell holds characters instead of syllables, so save is refused. The warning
    // names row 1, counted from 1, nothing is saved, and the cached recording stays.
    ViewCells::setText(dialog.table(), 0, 1, QStringLiteral("乐购"));
    ModalAnswerer answerer;
    // The answer is armed before SaveList because the warning box is modal and would otherwise
    // block the test.
    answerer.answer(QStringLiteral("确定"));
    dialog.SaveList();
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("警告")});
    QVERIFY(answerer.texts.value(0).contains(QStringLiteral("第1行")));
    QVERIFY(dialog.result() != int(QDialog::Accepted));
    QVERIFY(PronunciationStore::load().isEmpty());
    QCOMPARE(cachedFiles(), 1);
}

void PronunciationStoreTest::listenRefusesTheLineAsSaveWould()
{
    PronunciationDialog dialog;
    auto *listen = dialog.findChild<QPushButton *>("pushButton_listen");
    QVERIFY(listen);
    QCOMPARE(listen->text(), QStringLiteral("试听"));
    dialog.AddRow();
    dialog.AddRow();
    ViewCells::setText(dialog.table(), 1, 0, QStringLiteral("好邻居"));
    ViewCells::setText(dialog.table(), 1, 1, QStringLiteral("hao3 lin2"));
    // The current cell is on the second row, which is the row that listen checks. It has three
    // characters but two syllables, so listen raises the same warning that save would.
    ViewCells::setCurrent(dialog.table(), 1, 1);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("确定"));
    listen->click();
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("警告")});
    QVERIFY2(answerer.texts.value(0).startsWith(QStringLiteral("第2行：“好邻居”有3个字，读音却有2个音节")),
             qPrintable(answerer.texts.value(0)));

    // Mended, it is spoken without a word: a box would have been answered
    // inside the click.
    ViewCells::setText(dialog.table(), 1, 1, QStringLiteral("hao3 lin2 ju1"));
    answerer.answer(QStringLiteral("确定"));
    listen->click();
    // After the reading is mended, the armed answer is still pending and only the first title is
    // recorded, so the second click opened no box.
    QCOMPARE(answerer.pending(), 1);
    QCOMPARE(answerer.titles.size(), 1);
}

QTEST_MAIN(PronunciationStoreTest)
#include "PronunciationStoreTest.moc"
