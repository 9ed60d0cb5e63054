// Export from the text tab, end to end with the real ffmpeg: choosing the
// file, the messages, and what the exported audio holds.
#include "ExportFixtures.h"

#include "common/AppPaths.h"
#include "core/AppSettings.h"
#include "modes/text/ExportCommands.h"
#include "modes/text/SimplePlay.h"
#include "modes/text/TextListFile.h"
#include "support/ModalAnswerer.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"
#include "widgets/MyMessageBox.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace ExportFixtures;

namespace {
struct Box
{
    QString title;
    QString text;
};

// The notice windows open right now, closed as they are read.
QList<Box> takeBoxes()
{
    QList<Box> boxes;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *b = qobject_cast<MyMessageBox *>(w); b && b->isVisible()) {
            boxes.append({b->windowTitle(), b->findChild<QLabel *>("label")->text()});
            b->close();
        }
    }
    return boxes;
}

QProgressDialog *visibleProgress(QWidget *tab)
{
    for (QProgressDialog *p : tab->findChildren<QProgressDialog *>()) {
        if (p->isVisible())
            return p;
    }
    return nullptr;
}

const char *const kSuccess = "导出文件成功！";
const char *const kFailure = "导出文件失败,可能是没有操作权限！";
} // namespace

class TextExportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(ostrevan); }
    void init()
    {
        m_loc = std::make_unique<TestLocations>();
        AppSettings::instance().resetToDefaults();
        m_path = qgetenv("PATH");
        m_calls = m_loc->workDir() + "/ffmpeg calls";
        installRecordingFfmpeg(m_loc->programDir(), m_calls);
    }
    void cleanup()
    {
        m_sp.reset();
        takeBoxes();
        qputenv("PATH", m_path);
        m_loc.reset();
    }

    void oneRow_data();
    void oneRow();
    void threeRowsAreJoinedWithSilence();
    void pauseRowBecomesSilence();
    void neverPlayedRows_data();
    void neverPlayedRows();
    void nothingSelected();
    void cancelledSaveDialog();
    void failingFfmpegOverAnOldFile();
    void noFfmpegAnywhere();
    void cancellingTheProgressEndsTheExport();

private:
    SimplePlay &open(const QStringList &rows)
    {
        const QByteArray bytes = TextListFile::print(false, rows);
        QFile f(m_loc->dataDir() + "/SimpleMode.xml");
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the list");
        f.close();
        m_sp = std::make_unique<SimplePlay>(0);
        return *m_sp;
    }
    QListView *list() { return m_sp->findChild<QListView *>("listWidget_Record"); }
    void select(int first, int last)
    {
        ViewCells::setCurrent(list(), first);
        for (int r = first; r <= last; ++r)
            list()->selectionModel()->select(list()->model()->index(r, 0), QItemSelectionModel::Select);
    }
    // Answers the save dialog with `path`; records what it offered.
    void saveAs(ModalAnswerer &answerer, const QString &path)
    {
        answerer.handle([this, path](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog)
                qFatal("expected the save dialog, got %s", w->metaObject()->className());
            m_offered = dialog->selectedFiles().value(0);
            m_filter = dialog->nameFilters().join(";");
            // Typed as the operator would; accepted from the event loop, so a
            // question it raises (replace the file?) can be answered in turn.
            // (The dialog reads double quotes in the name field as a list of
            // names, so the folder is chosen first and only the name typed.)
            dialog->setDirectory(QFileInfo(path).absolutePath());
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText(QFileInfo(path).fileName());
            QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog *>(dialog)->accept(); });
        });
    }
    // The recorded argument lists of every ffmpeg run.
    QList<QStringList> ffmpegRuns() const
    {
        QList<QStringList> runs;
        QFile f(m_calls);
        if (!f.open(QIODevice::ReadOnly))
            return runs;
        QStringList args;
        for (const QString &line : QString::fromUtf8(f.readAll()).split('\n')) {
            if (line == "--") {
                runs << args;
                args.clear();
            } else if (!line.isEmpty()) {
                args << line;
            }
        }
        return runs;
    }
    // The next notice; an empty one when none comes within a minute.
    Box waitForBox()
    {
        QElapsedTimer waited;
        waited.start();
        QList<Box> boxes;
        while ((boxes = takeBoxes()).isEmpty() && waited.elapsed() < 60000)
            QTest::qWait(20);
        if (boxes.size() > 1)
            qWarning("%d boxes at once", int(boxes.size()));
        return boxes.value(0);
    }
    QString outDir(const QString &name = QStringLiteral("my exports")) const
    {
        QDir().mkpath(m_loc->workDir() + '/' + name);
        return m_loc->workDir() + '/' + name;
    }

    std::unique_ptr<TestLocations> m_loc;
    std::unique_ptr<SimplePlay> m_sp;
    QByteArray m_path;
    QString m_calls;
    QString m_offered;
    QString m_filter;
};

void TextExportTest::oneRow_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("withMusic");
    QTest::newRow("blanks, no music") << "my exports"
                                      << "欢迎 光临 1.mp3" << false;
    QTest::newRow("quotes, no music") << "the \"best\" ones"
                                      << "it's 1.mp3" << false;
    QTest::newRow("music at volume 75") << "my exports"
                                        << "with music.mp3" << true;
}

void TextExportTest::oneRow()
{
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    QFETCH(bool, withMusic);
    const QString text = QStringLiteral("  欢迎   光临 本店，今天全场八折  ");
    SimplePlay &sp = open({"别的", text});
    const QString wav = playRow(text, 1500);
    QString music;
    if (withMusic) {
        music = makeMusic(m_loc->workDir() + "/背景 音乐.mp3", 20);
        AppSettings::instance().musicList = {music, "/second/track.mp3"};
        AppSettings::instance().musicVol = 75;
    }
    const QString out = outDir(folder) + '/' + fileName;
    const QString cwd = QDir::currentPath();

    ModalAnswerer answerer;
    saveAs(answerer, out);
    select(1, 1);
    sp.ExportToFile();
    QCOMPARE(answerer.titles, QStringList({"保存到文件"}));
    // The name offered: the first ten characters of the row, blanks collapsed.
    QCOMPARE(QFileInfo(m_offered).fileName(), QStringLiteral("欢迎 光临 本店.mp3"));
    QCOMPARE(m_filter, QStringLiteral("audio (*.mp3)"));
    // The tab is not held up while ffmpeg works.
    QVERIFY(visibleProgress(&sp));

    const Box box = waitForBox();
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, QString::fromUtf8(kSuccess));
    QVERIFY(!visibleProgress(&sp));
    QCOMPARE(QDir::currentPath(), cwd);

    const QList<QStringList> runs = ffmpegRuns();
    QCOMPARE(runs.size(), 1);
    if (withMusic) {
        QCOMPARE(runs.first(), ExportCommands::mixArguments(wav, music, "0.5", out));
    } else {
        QCOMPARE(runs.first(), QStringList({"-i", wav, out, "-y"}));
    }
    const Probe p = probe(out);
    qInfo("%s: %.3f s, %d channel(s)", qPrintable(QFileInfo(out).fileName()), p.seconds, p.channels);
    const double expected = withMusic ? 7.5 : 1.5; // the speech starts 6 s into the mix
    QVERIFY2(qAbs(p.seconds - expected) < 0.15, qPrintable(QString::number(p.seconds)));
    QCOMPARE(p.channels, withMusic ? 2 : 1);
}

void TextExportTest::threeRowsAreJoinedWithSilence()
{
    SimplePlay &sp = open({"第一行", "第二行", "第三行", "不导出"});
    const QStringList names = {QFileInfo(playRow("第一行", 500)).fileName(),
                               QFileInfo(playRow("第二行", 700)).fileName(),
                               QFileInfo(playRow("第三行", 900)).fileName()};
    const QString out = outDir() + "/三行.mp3";
    ModalAnswerer answerer;
    saveAs(answerer, out);
    select(0, 2);
    sp.ExportToFile();
    QCOMPARE(QFileInfo(m_offered).fileName(), QStringLiteral("第一行.mp3"));
    const Box box = waitForBox();
    QCOMPARE(box.text, QString::fromUtf8(kSuccess));

    QFile list(m_loc->cacheDir() + "concat.txt");
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = list.readAll().split('\n');
    QCOMPARE(lines.size(), 12); // eleven lines, each ended by CR LF
    QCOMPARE(lines[1], "file '" + names[0].toUtf8() + "'\r");
    QCOMPARE(lines[5], "file '" + names[2].toUtf8() + "'\r");
    QCOMPARE(lines[10], QByteArray("file 'interval.wav'\r"));

    const QList<QStringList> runs = ffmpegRuns();
    QCOMPARE(runs.size(), 2);
    const QString joined = m_loc->cacheDir() + "concat.wav";
    QCOMPARE(runs[0], QStringList({"-f", "concat", "-i", m_loc->cacheDir() + "concat.txt", "-c", "copy",
                                   joined, "-y"}));
    QCOMPARE(runs[1], QStringList({"-i", joined, out, "-y"}));
    // 1 s + row + 1 s + row + 1 s + row + 5 s
    const Probe p = probe(out);
    qInfo("%s: %.3f s, %d channel(s)", qPrintable(QFileInfo(out).fileName()), p.seconds, p.channels);
    QVERIFY2(qAbs(p.seconds - 10.1) < 0.15, qPrintable(QString::number(p.seconds)));
}

void TextExportTest::pauseRowBecomesSilence()
{
    SimplePlay &sp = open({"第一行", "延时2秒"});
    playRow("第一行", 600);
    const QString silence = ExportCommands::cacheFileOf("延时2秒", m_loc->cacheDir());
    const QString out = outDir() + "/pause.mp3";
    ModalAnswerer answerer;
    saveAs(answerer, out);
    select(0, 1);
    sp.ExportToFile();
    // A long pause is a large file (an hour is 115 MB): the export job writes
    // it in the background, never while the window waits.
    QVERIFY2(!QFile::exists(silence) && !QFile::exists(m_loc->cacheDir() + "interval.wav"),
             "silence written before the export job took over");
    QCOMPARE(waitForBox().text, QString::fromUtf8(kSuccess));
    QCOMPARE(QFileInfo(silence).size(), qint64(64044));
    QFile list(m_loc->cacheDir() + "concat.txt");
    QVERIFY(list.open(QIODevice::ReadOnly));
    QVERIFY(list.readAll().contains("file '" + QFileInfo(silence).fileName().toUtf8() + "'\r\n"));
    // 1 s + 0.6 s + 1 s + 2 s + 5 s
    const Probe p = probe(out);
    qInfo("%s: %.3f s, %d channel(s)", qPrintable(QFileInfo(out).fileName()), p.seconds, p.channels);
    QVERIFY2(qAbs(p.seconds - 9.6) < 0.15, qPrintable(QString::number(p.seconds)));
}

void TextExportTest::neverPlayedRows_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("message");
    QTest::newRow("one row") << 1 << 1 << "文件不存在，请先播放当前行以产生音频文件！";
    QTest::newRow("second of three") << 0 << 2 << "选中的第2项文件不存在，请先播放一遍再导出！";
    // A pause row exported alone has no silence file yet.
    QTest::newRow("pause row alone") << 3 << 3 << "文件不存在，请先播放当前行以产生音频文件！";
}

void TextExportTest::neverPlayedRows()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, message);
    SimplePlay &sp = open({"播过", "没播过", "也播过", "延时3秒"});
    playRow("播过", 300);
    playRow("也播过", 300);
    const QString out = outDir() + "/never.mp3";
    ModalAnswerer answerer;
    saveAs(answerer, out);
    select(first, last);
    sp.ExportToFile();
    QCOMPARE(answerer.pending(), 0);
    const Box box = waitForBox();
    QCOMPARE(box.title, QStringLiteral("错误提示"));
    QCOMPARE(box.text, message);
    QVERIFY(!visibleProgress(&sp));
    QTest::qWait(200);
    QVERIFY(ffmpegRuns().isEmpty());
    QVERIFY(!QFile::exists(out));
}

void TextExportTest::nothingSelected()
{
    SimplePlay &sp = open({"一"});
    list()->clearSelection();
    ModalAnswerer answerer;
    sp.ExportToFile();
    const Box box = waitForBox();
    QCOMPARE(box.title, QStringLiteral("温馨提示"));
    QCOMPARE(box.text, QStringLiteral("请选中需要导出的行！"));
    QVERIFY(answerer.titles.isEmpty()); // no save dialog
}

void TextExportTest::cancelledSaveDialog()
{
    SimplePlay &sp = open({"一", "二"});
    playRow("一", 300);
    playRow("二", 300);
    for (int last : {0, 1}) {
        ModalAnswerer answerer;
        answerer.handle([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        select(0, last);
        sp.ExportToFile();
        QCOMPARE(answerer.pending(), 0);
        QTest::qWait(200);
        QVERIFY(takeBoxes().isEmpty());
        QVERIFY(!visibleProgress(&sp));
        QVERIFY(ffmpegRuns().isEmpty());
        QVERIFY(!QFile::exists(m_loc->cacheDir() + "concat.txt"));
    }
}

void TextExportTest::failingFfmpegOverAnOldFile()
{
    SimplePlay &sp = open({"坏的"});
    // Not audio at all: ffmpeg gives up on it.
    QFile bad(ExportCommands::cacheFileOf("坏的", m_loc->cacheDir()));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(20000, 'x'));
    bad.close();
    const QString out = outDir() + "/old.mp3";
    QFile old(out);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an earlier export with content");
    old.close();

    ModalAnswerer answerer;
    saveAs(answerer, out);
    answerer.answer("Yes"); // replace the existing file
    select(0, 0);
    sp.ExportToFile();
    const Box box = waitForBox();
    QCOMPARE(box.title, QStringLiteral("错误提示"));
    QCOMPARE(box.text, QString::fromUtf8(kFailure));
    QCOMPARE(ffmpegRuns().size(), 1);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("an earlier export with content"));
}

void TextExportTest::noFfmpegAnywhere()
{
    QFile::remove(m_loc->programDir() + "/ffmpeg");
    qputenv("PATH", "");
    SimplePlay &sp = open({"一"});
    playRow("一", 300);
    ModalAnswerer answerer;
    saveAs(answerer, outDir() + "/none.mp3");
    select(0, 0);
    sp.ExportToFile();
    QCOMPARE(waitForBox().text, QString::fromUtf8(kFailure));
    QFile log(m_loc->logFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("ffmpeg was found neither next to the program nor on PATH"));
}

void TextExportTest::cancellingTheProgressEndsTheExport()
{
    // An ffmpeg that writes part of its output and then takes its time.
    writeScript(m_loc->programDir() + "/ffmpeg",
                "for a; do last=$prev; prev=$a; done\nprintf partial > \"$last\"\nexec sleep 60");
    SimplePlay &sp = open({"一"});
    playRow("一", 300);
    const QString out = outDir() + "/slow.mp3";
    ModalAnswerer answerer;
    saveAs(answerer, out);
    select(0, 0);
    sp.ExportToFile();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    QProgressDialog *progress = visibleProgress(&sp);
    QVERIFY(progress);
    QCOMPARE(progress->windowTitle(), QStringLiteral("导出到文件"));
    progress->findChild<QPushButton *>()->click();

    QVERIFY(!QFile::exists(out));
    QTRY_VERIFY(!visibleProgress(&sp));
    QTest::qWait(300);
    QVERIFY(takeBoxes().isEmpty());

    // The tab can export again at once.
    installRecordingFfmpeg(m_loc->programDir(), m_calls);
    saveAs(answerer, out);
    sp.ExportToFile();
    QCOMPARE(waitForBox().text, QString::fromUtf8(kSuccess));
    QVERIFY(QFileInfo(out).size() > 0);
}

QTEST_MAIN(TextExportTest)
#include "tst_text_export.moc"
