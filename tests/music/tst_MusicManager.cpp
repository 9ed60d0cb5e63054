// The music manager dialog: loading the settings into its widgets, editing the
// list (add through the file chooser, delete, move) and saving or cancelling.
#include "TestAudio.h"
#include "core/AppSettings.h"
#include "music/LoudnessStore.h"
#include "music/MusicListDelegate.h"
#include "music/MusicManager.h"
#include "support/ModalAnswerer.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

class MusicManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsTheSettings();
    void saveCopiesEveryWidgetIntoTheSettings();
    void cancellingChangesNothing_data();
    void cancellingChangesNothing();
    void movesAndDeletes_data();
    void movesAndDeletes();
    void addAppendsTheChosenFiles();
    void cancelledChooserAddsNothing();
    void savingAnEmptyListEmptiesTheSettings();
    void unknownOptionValuesSurviveASave();
    void showsEachTracksLoudnessAndSavesTheLevels();
    void marksFilesThatCannotBePlayed();

private:
    QStringList rows() const;
    void click(const char *name) { m_dialog->findChild<QPushButton *>(name)->click(); }
    // Picks `names` (in the chooser's folder) in the next file chooser.
    void chooseInNextFileDialog(const QStringList &names);

    std::unique_ptr<TestLocations> m_locations;
    QTemporaryDir m_files;
    std::unique_ptr<MusicManager> m_dialog;
    QListView *m_list = nullptr;
    ModalAnswerer *m_answerer = nullptr;
    QString m_chooserTitle, m_chooserDir;
    QStringList m_chooserFilters;
};

void MusicManagerTest::initTestCase()
{
    QVERIFY(m_files.isValid());
    for (const char *name : {"晨曲.mp3", "b.mp3"}) {
        QFile f(m_files.filePath(QString::fromUtf8(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A track that plays; the decoder goes by the contents, not the name.
    QVERIFY(TestAudio::tone(m_files.filePath("c.wav"), 0.5, 0.3));
    QVERIFY(QFile::rename(m_files.filePath("c.wav"), m_files.filePath("c.mp3")));
}

void MusicManagerTest::init()
{
    m_locations = std::make_unique<TestLocations>();
    AppSettings &settings = AppSettings::instance();
    settings.resetToDefaults();
    settings.musicList = {"/music/a.mp3", "/music/背景 b.mp3", "/music/c.mp3"};
    settings.musicVol = 37;
    settings.musicPlayType = 2;
    settings.musicStartType = 1;
    settings.smallWhenPlaying = 1;
    m_dialog = std::make_unique<MusicManager>(nullptr);
    m_list = m_dialog->findChild<QListView *>("listWidget");
    QVERIFY(m_list);
    m_answerer = new ModalAnswerer(m_dialog.get());
}

void MusicManagerTest::cleanup()
{
    m_dialog.reset();
    AppSettings::instance().resetToDefaults();
    m_locations.reset();
}

QStringList MusicManagerTest::rows() const
{
    QStringList texts;
    for (int i = 0; i < ViewCells::rows(m_list); ++i)
        texts << ViewCells::text(m_list, i);
    return texts;
}

void MusicManagerTest::chooseInNextFileDialog(const QStringList &names)
{
    m_answerer->handle([this, names](QWidget *w) {
        auto *chooser = qobject_cast<QFileDialog *>(w);
        QVERIFY(chooser);
        m_chooserTitle = chooser->windowTitle();
        m_chooserDir = chooser->directory().absolutePath();
        m_chooserFilters = chooser->nameFilters();
        if (names.isEmpty()) {
            chooser->reject();
            return;
        }
        chooser->setDirectory(m_files.path());
        QStringList quoted;
        for (const QString &name : names)
            quoted << '"' + name + '"';
        chooser->findChild<QLineEdit *>("fileNameEdit")->setText(quoted.join(' '));
        QMetaObject::invokeMethod(chooser, "accept");
    });
}

void MusicManagerTest::showsTheSettings()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("背景音乐管理"));
    QCOMPARE(rows(), AppSettings::instance().musicList);
    QCOMPARE(m_dialog->findChild<QSlider *>()->value(), 37);
    QCOMPARE(m_dialog->findChild<QComboBox *>("comboBox_playType")->currentText(),
             QStringLiteral("随机播放"));
    QCOMPARE(m_dialog->findChild<QComboBox *>("comboBox_startType")->currentText(),
             QStringLiteral("开机就播放"));
    QVERIFY(m_dialog->findChild<QCheckBox *>()->isChecked());
}

void MusicManagerTest::saveCopiesEveryWidgetIntoTheSettings()
{
    m_dialog->findChild<QSlider *>()->setValue(64);
    m_dialog->findChild<QComboBox *>("comboBox_playType")->setCurrentIndex(1);
    m_dialog->findChild<QComboBox *>("comboBox_startType")->setCurrentIndex(0);
    m_dialog->findChild<QCheckBox *>()->setChecked(false);
    ViewCells::setCurrent(m_list, 0);
    click("pushButton_down");

    QTimer::singleShot(0, this, [this] { click("pushButton_save"); });
    QCOMPARE(m_dialog->exec(), int(QDialog::Accepted));

    const AppSettings &settings = AppSettings::instance();
    QCOMPARE(settings.musicVol.load(), 64);
    QCOMPARE(settings.musicPlayType.load(), 1);
    QCOMPARE(settings.musicStartType.load(), 0);
    QCOMPARE(settings.smallWhenPlaying.load(), 0);
    QCOMPARE(settings.musicList, QStringList({"/music/背景 b.mp3", "/music/a.mp3", "/music/c.mp3"}));
}

void MusicManagerTest::cancellingChangesNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("closed") << false;
    QTest::newRow("escape key") << true;
}

void MusicManagerTest::cancellingChangesNothing()
{
    QFETCH(bool, escape);
    const QStringList before = AppSettings::instance().musicList;
    ViewCells::setCurrent(m_list, 1);
    click("pushButton_del");
    m_dialog->findChild<QSlider *>()->setValue(5);
    m_dialog->findChild<QCheckBox *>()->setChecked(false);
    m_dialog->findChild<QComboBox *>("comboBox_playType")->setCurrentIndex(0);

    QTimer::singleShot(0, this, [this, escape] {
        if (escape)
            QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
        else
            m_dialog->close();
    });
    QCOMPARE(m_dialog->exec(), int(QDialog::Rejected));

    const AppSettings &settings = AppSettings::instance();
    QCOMPARE(settings.musicList, before);
    QCOMPARE(settings.musicVol.load(), 37);
    QCOMPARE(settings.musicPlayType.load(), 2);
    QCOMPARE(settings.smallWhenPlaying.load(), 1);
}

void MusicManagerTest::movesAndDeletes_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("currentAfter");
    const QString a = "/music/a.mp3", b = "/music/背景 b.mp3", c = "/music/c.mp3";
    QTest::newRow("up") << 1 << "pushButton_up" << QStringList{b, a, c} << 0;
    QTest::newRow("first up stays") << 0 << "pushButton_up" << QStringList{a, b, c} << 0;
    QTest::newRow("down") << 1 << "pushButton_down" << QStringList{a, c, b} << 2;
    QTest::newRow("last down stays") << 2 << "pushButton_down" << QStringList{a, b, c} << 2;
    QTest::newRow("up, none current") << -1 << "pushButton_up" << QStringList{a, b, c} << -1;
    QTest::newRow("down, none current") << -1 << "pushButton_down" << QStringList{a, b, c} << -1;
    QTest::newRow("delete middle") << 1 << "pushButton_del" << QStringList{a, c} << 1;
    QTest::newRow("delete last") << 2 << "pushButton_del" << QStringList{a, b} << 1;
    QTest::newRow("delete, none current") << -1 << "pushButton_del" << QStringList{a, b, c} << -1;
}

void MusicManagerTest::movesAndDeletes()
{
    QFETCH(int, current);
    QFETCH(QString, button);
    QFETCH(QStringList, expected);
    QFETCH(int, currentAfter);
    ViewCells::setCurrent(m_list, current);
    QCOMPARE(ViewCells::currentRow(m_list), current);
    click(button.toLatin1().constData());
    QCOMPARE(rows(), expected);
    QCOMPARE(ViewCells::currentRow(m_list), currentAfter);
}

void MusicManagerTest::addAppendsTheChosenFiles()
{
    chooseInNextFileDialog({"晨曲.mp3", "c.mp3"});
    click("pushButton_add");
    QTRY_COMPARE(m_answerer->pending(), 0);
    QCOMPARE(m_chooserTitle, QStringLiteral("选择背景音乐"));
    QCOMPARE(m_chooserDir,
             QDir(QStandardPaths::writableLocation(QStandardPaths::MusicLocation)).absolutePath());
    QCOMPARE(m_chooserFilters, QStringList({QStringLiteral("背景音乐 (*.mp3)")}));
    // The same file again makes a second row.
    chooseInNextFileDialog({"c.mp3"});
    click("pushButton_add");
    QTRY_COMPARE(m_answerer->pending(), 0);

    const QStringList added = rows().mid(3);
    QCOMPARE(added, QStringList({m_files.filePath("晨曲.mp3"), m_files.filePath("c.mp3"),
                                 m_files.filePath("c.mp3")}));
    QCOMPARE(ViewCells::currentRow(m_list), 0);

    QTimer::singleShot(0, this, [this] { click("pushButton_save"); });
    m_dialog->exec();
    QCOMPARE(AppSettings::instance().musicList.mid(3), added);
}

void MusicManagerTest::cancelledChooserAddsNothing()
{
    chooseInNextFileDialog({});
    click("pushButton_add");
    QTRY_COMPARE(m_answerer->pending(), 0);
    QCOMPARE(rows(), AppSettings::instance().musicList);
}

void MusicManagerTest::savingAnEmptyListEmptiesTheSettings()
{
    for (int i = 0; i < 3; ++i) {
        ViewCells::setCurrent(m_list, 0);
        click("pushButton_del");
    }
    QCOMPARE(ViewCells::rows(m_list), 0);
    click("pushButton_del"); // nothing left to delete
    QTimer::singleShot(0, this, [this] { click("pushButton_save"); });
    QCOMPARE(m_dialog->exec(), int(QDialog::Accepted));
    QVERIFY(AppSettings::instance().musicList.isEmpty());
}

void MusicManagerTest::unknownOptionValuesSurviveASave()
{
    AppSettings::instance().musicPlayType = 7;
    AppSettings::instance().musicStartType = -3;
    MusicManager dialog(nullptr);
    QTimer::singleShot(0, &dialog,
                       [&dialog] { dialog.findChild<QPushButton *>("pushButton_save")->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(AppSettings::instance().musicPlayType.load(), 7);
    QCOMPARE(AppSettings::instance().musicStartType.load(), -3);
}

void MusicManagerTest::showsEachTracksLoudnessAndSavesTheLevels()
{
    // One track measured, one not: the measured one tells what playback does to it.
    const QString measured = m_files.filePath("b.mp3");
    const QString unmeasured = m_files.filePath("c.mp3");
    QVERIFY(
        LoudnessStore(LoudnessStore::defaultPath()).remember(measured, MusicLevel::Measured{-30.0, -20.0}));
    AppSettings &settings = AppSettings::instance();
    settings.musicList = {measured, unmeasured};
    settings.musicDuckDb = 15;
    settings.musicVol = 50;
    MusicManager dialog(nullptr);
    auto *list = dialog.findChild<QListView *>("listWidget");
    QCOMPARE(ViewCells::rows(list), 2);
    // The rows' texts stay the paths the list saves.
    QCOMPARE(ViewCells::text(list, 0), measured);
    QCOMPARE(list->model()->index(0, 0).data(MusicListDelegate::kLoudnessRole).toString(),
             QStringLiteral("响度 -30.0 LUFS，播放时调高 14.0 分贝"));
    QCOMPARE(list->model()->index(1, 0).data(MusicListDelegate::kLoudnessRole).toString(),
             QStringLiteral("响度未测，播放时自动测量"));
    QCOMPARE(dialog.findChild<QLabel *>("label_volumeWords")->text(), QStringLiteral("比广播小 6 分贝"));
    dialog.findChild<QSlider *>()->setValue(100);
    QCOMPARE(dialog.findChild<QLabel *>("label_volumeWords")->text(), QStringLiteral("和广播一样响"));
    auto *duck = dialog.findChild<QComboBox *>("comboBox_duck");
    QCOMPARE(duck->currentText(), QStringLiteral("明显降低（15 分贝）"));
    QVERIFY(duck->isEnabled());
    dialog.findChild<QCheckBox *>()->setChecked(false);
    QVERIFY(!duck->isEnabled()); // nothing is lowered then
    dialog.findChild<QCheckBox *>()->setChecked(true);

    duck->setCurrentIndex(duck->findData(30));
    dialog.findChild<QComboBox *>("comboBox_level")->setCurrentIndex(1);
    QTimer::singleShot(0, &dialog,
                       [&dialog] { dialog.findChild<QPushButton *>("pushButton_save")->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(settings.musicDuckDb.load(), 30);
    QCOMPARE(settings.musicEvenLoudness.load(), 0);
    QCOMPARE(settings.musicList, QStringList({measured, unmeasured}));

    // The old rule, and a depth written by hand, are shown as they are.
    settings.musicDuckDb = 0;
    QCOMPARE(MusicManager(nullptr).findChild<QComboBox *>("comboBox_duck")->currentData().toInt(), 0);
    settings.musicDuckDb = 12;
    QCOMPARE(MusicManager(nullptr).findChild<QComboBox *>("comboBox_duck")->currentText(),
             QStringLiteral("降低 12 分贝"));
}

void MusicManagerTest::marksFilesThatCannotBePlayed()
{
    // Bytes no decoder takes, an empty file, a file that is gone, and a track that plays.
    const QString noise = m_files.filePath("噪声.mp3");
    {
        QFile f(noise);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray bytes(64 * 1024, '\0');
        quint32 x = 12345;
        for (char &c : bytes) {
            x = x * 1664525u + 1013904223u;
            c = char(x >> 24);
        }
        f.write(bytes);
    }
    const QString empty = m_files.filePath("b.mp3");
    const QString gone = m_files.filePath("不在了.mp3");
    const QString plays = m_files.filePath("c.mp3");
    AppSettings::instance().musicList = {noise, empty, gone, plays};
    MusicManager dialog(nullptr);
    auto *list = dialog.findChild<QListView *>("listWidget");
    QCOMPARE(ViewCells::rows(list), 4);
    const QStringList expected{QStringLiteral("无法播放"), QStringLiteral("无法播放"),
                               QStringLiteral("找不到文件"), QStringLiteral("响度未测，播放时自动测量")};
    for (int row = 0; row < 4; ++row)
        QCOMPARE(list->model()->index(row, 0).data(MusicListDelegate::kLoudnessRole).toString(),
                 expected[row]);

    // Shown by its file name, the whole path in the tool tip; the list saves the path.
    struct Shown : MusicListDelegate
    {
        using MusicListDelegate::initStyleOption;
        using MusicListDelegate::MusicListDelegate;
    } delegate;
    QStyleOptionViewItem option;
    delegate.initStyleOption(&option, list->model()->index(0, 0));
    QCOMPARE(option.text, QStringLiteral("噪声.mp3    【无法播放】"));
    QVERIFY(
        list->model()->index(0, 0).data(Qt::ToolTipRole).toString().startsWith(noise + QStringLiteral("\n")));
    QTimer::singleShot(0, &dialog,
                       [&dialog] { dialog.findChild<QPushButton *>("pushButton_save")->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(AppSettings::instance().musicList, (QStringList{noise, empty, gone, plays}));
}

int main(int argc, char **argv)
{
    // The chooser starts in the user's music folder: give the test its own home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    QDir(home.path()).mkpath("Music");
    QApplication app(argc, argv);
    MusicManagerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MusicManager.moc"
