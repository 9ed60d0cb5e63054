/*
 * Drives the settings page widget end to end under QTest. Each slot builds a Settings page over a
 * fresh TestLocations, then either sets its widgets or writes files before calling page actions:
 * Save, Backup, Restore, ImportOldData, ProcessClean and ShowMusicManager. Every modal box the
 * page raises is answered ahead of time through ModalAnswerer, and the titles and texts it records
 * are compared afterwards. Results are checked in three places: the AppSettings singleton, the
 * files on disk, and often a second page built from the saved state. init and cleanup bracket
 * every slot, so each one starts from default settings and new locations.
 */
#include "common/AppPaths.h"
#include "common/SaveGate.h"
#include "core/AppSettings.h"
#include "core/SettingsFile.h"
#include "core/VoiceTable.h"
#include "settings/Settings.h"
#include "speech/CloudTool.h"
#include "speech/CloudToolRegistry.h"
#include "support/ModalAnswerer.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"
#include "support/WindowsText.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The full success text expected whenever a cloud voice is saved: the short success sentence, a
// CRLF, then a second sentence. Two tests compare it whole.
const QString kLongSaved =
    QStringLiteral("配置保存成功！\r\n注意，当前选择的发音人在第一次播放时（若网速较慢）可能会存在迟顿或"
                   "播放不完整的情况，重新播放一次即可！");
} // namespace

class SettingsPageTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every slot, including once per data row.
    void init()
    {
        m_locations = std::make_unique<TestLocations>();
        // AppSettings is one process-wide object, so without this reset the values saved by one
        // slot would appear in the next slot's page.
        AppSettings::instance().resetToDefaults();
    }
    void cleanup() { m_locations.reset(); }

    // A page built over untouched defaults shows a hidden price-screen group, 17 voices with the
    // first one selected, speed 6 and volume 10 echoed in the labels, and fixed captions on the
    // buttons.
    void pageShowsTheDefaults()
    {
        Settings page;
        QCOMPARE(page.windowTitle(), QStringLiteral("设置"));
        QVERIFY(page.findChild<QGroupBox *>("groupBox_priceScreen")->isHidden());
        auto *voices = page.findChild<QComboBox *>("comboBox_yusheng");
        // This count also has to equal VoiceTable::kCount, which voiceListMarksTheCloudVoices
        // checks, so valid voice indexes run from 0 to 16.
        QCOMPARE(voices->count(), 17);
        QCOMPARE(voices->currentIndex(), 0);
        QCOMPARE(page.findChild<QSlider *>("horizontalSlider_spd")->value(), 6);
        QCOMPARE(page.findChild<QLabel *>("label_spd")->text(), QStringLiteral("语速（当前值：6）"));
        QCOMPARE(page.findChild<QLabel *>("label_vol")->text(), QStringLiteral("音量（当前值：10）"));
        QCOMPARE(page.findChild<QComboBox *>("comboBox_fontSize")->count(), 17);
        QCOMPARE(page.findChild<QComboBox *>("comboBox_fontSize")->currentText(), "30");
        QCOMPARE(page.findChild<QComboBox *>("comboBoxTitleBG")->currentText(), QStringLiteral("红"));
        QCOMPARE(page.findChild<QComboBox *>("comboBoxPageTime")->currentText(), QStringLiteral("30秒"));

        // Object name and expected caption pairs, unpacked with a structured binding in the loop
        // below.
        const QList<std::pair<const char *, QString>> buttons{
            {"pushButton_save", QStringLiteral("保存设置")},
            {"pushButton_bgMusic", QStringLiteral("背景音乐管理")},
            {"pushButton_showPlanManager", QStringLiteral("预案管理")},
            {"pushButton_backup", QStringLiteral("数据备份")},
            {"pushButton_restore", QStringLiteral("数据还原")},
            {"pushButton_importOld", QStringLiteral("导入旧版数据")},
            {"pushButton_cleanCache", QStringLiteral("清空缓存文件")}};
        for (const auto &[name, text] : buttons)
            QCOMPARE(page.findChild<QPushButton *>(name)->text(), text);

        // The labels follow the sliders.
        page.findChild<QSlider *>("horizontalSlider_vol")->setValue(3);
        // setValue emits valueChanged even without user input, so the label changes at once while
        // AppSettings stays untouched until a save.
        QCOMPARE(page.findChild<QLabel *>("label_vol")->text(), QStringLiteral("音量（当前值：3）"));
    }

    // The file names a voice code the table lacks and a page time the combo does not offer. The
    // page shows substitutes, and Save then writes those substitutes back.
    void unknownVoiceAndPageTimeAreReplacedOnSave()
    {
        writeFile(settingsPath(), "<settings yusheng=\"xf_nobody\" speed=\"6\" volume=\"10\">\n"
                                  "    <priceScreen fontSize=\"22\" titleBGColor=\"abc\" titleColor=\"白\""
                                  " priceBgColor=\"黑\" priceColor=\"白\" pageTime=\"20秒\"/>\n"
                                  "</settings>\n");
        // The page reads AppSettings when it is constructed, so the file has to be loaded before
        // the page is built.
        SettingsFile::load(settingsPath(), AppSettings::instance()); // as the program does at start-up
        Settings page;
        AppSettings &s = AppSettings::instance();
        // The combos fall back to index 0 and "15秒", while the singleton still holds the file's
        // xf_nobody and 20 until Save runs.
        QCOMPARE(page.findChild<QComboBox *>("comboBox_yusheng")->currentIndex(), 0);
        QCOMPARE(page.findChild<QComboBox *>("comboBoxPageTime")->currentText(), QStringLiteral("15秒"));
        QCOMPARE(s.pageSeconds, 20);
        QCOMPARE(s.yusheng(), QStringLiteral("xf_nobody"));

        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("确定"));
        page.Save();
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("配置保存成功！")});
        // Index 0 maps through SpeakerTransform to xf_xiaoyan, and the 15-second page time
        // replaces the loaded 20 in both the text and the seconds fields.
        QCOMPARE(s.yusheng(), QStringLiteral("xf_xiaoyan"));
        QCOMPARE(s.pageTime, QStringLiteral("15秒"));
        QCOMPARE(s.pageSeconds, 15);
        const QByteArray file = readFile(settingsPath());
        QVERIFY2(file.startsWith("<settings yusheng=\"xf_xiaoyan\" speed=\"6\" volume=\"10\">\n"),
                 file.constData());
        // The hidden group writes back what it was given.
        QVERIFY2(file.contains("<priceScreen fontSize=\"22\" titleBGColor=\"abc\" titleColor=\"白\" "
                               "priceBgColor=\"黑\" priceColor=\"白\" pageTime=\"15秒\"/>"),
                 file.constData());
        // The colour text "abc" survives the save unchanged and is read as hex into 0xABC, which
        // is 2748.
        QCOMPARE(s.titleBGColorRGB, 0xABC);
    }

    // The shop name goes from the file into the line edit, and back to the file after trimming. An
    // empty name removes the attribute.
    void shopNameIsShownAndSaved()
    {
        writeFile(settingsPath(), "<settings yusheng=\"xf_xiaoyan\" speed=\"6\" volume=\"10\" "
                                  "shopName=\"老街便利店\"/>\n");
        SettingsFile::load(settingsPath(), AppSettings::instance());
        Settings page;
        auto *name = page.findChild<QLineEdit *>("lineEdit_shopName");
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("老街便利店"));

        // The surrounding spaces must be stripped on save, so " 新街超市 " is stored as "新街超市".
        name->setText(QStringLiteral(" 新街超市 "));
        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("确定"));
        page.Save();
        QCOMPARE(AppSettings::instance().shopName, QStringLiteral("新街超市"));
        QVERIFY(readFile(settingsPath()).contains(QStringLiteral("shopName=\"新街超市\"").toUtf8()));

        // Emptied, the name leaves the file and the stock texts keep their own.
        name->clear();
        // Each Save raises its own success box, so another answer has to be queued.
        answerer.answer(QStringLiteral("确定"));
        page.Save();
        QVERIFY(!readFile(settingsPath()).contains("shopName"));
    }

    // Each row holds a voice index, a speed, a volume, whether the cache file must disappear, and
    // the expected message. Volume alone never clears the cache. A change of speed or voice does.
    // Indexes 0 and 1 give the short message, and cloud indexes 3 and 16 give kLongSaved.
    void saveClearsTheCacheOnlyForVoiceOrSpeed_data()
    {
        QTest::addColumn<int>("voice");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("volume");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<QString>("message");
        QTest::newRow("volume only") << 0 << 6 << 4 << false << QStringLiteral("配置保存成功！");
        QTest::newRow("nothing") << 0 << 6 << 10 << false << QStringLiteral("配置保存成功！");
        QTest::newRow("speed 6 to 7") << 0 << 7 << 10 << true << QStringLiteral("配置保存成功！");
        QTest::newRow("local male voice") << 1 << 6 << 10 << true << QStringLiteral("配置保存成功！");
        // Both voice and volume change here, and the voice change alone is enough to clear the
        // cache.
        QTest::newRow("cloud voice") << 3 << 6 << 2 << true << kLongSaved;
        QTest::newRow("last cloud voice") << 16 << 6 << 10 << true << kLongSaved;
    }
    void saveClearsTheCacheOnlyForVoiceOrSpeed()
    {
        QFETCH(int, voice);
        QFETCH(int, speed);
        QFETCH(int, volume);
        QFETCH(bool, cleared);
        QFETCH(QString, message);

        Settings page;
        // The cloud voices are ready to use here: the tool and its files are in place.
        installCloudFiles({"tool", "parameters", "credentials"});
        // A cache file whose survival shows whether this save cleared the cache.
        writeFile(m_locations->cacheDir() + "0123.wav", "RIFF");
        // A cloud tool still at work in the old voice: its late output must not
        // land in the freshly cleaned cache, so a clean ends it first.
        QProcess tool;
        // A long-running sleep process stands in for a busy tool. Only its registration in
        // CloudToolRegistry links it to the page's clean.
        tool.start("sleep", {"60"});
        QVERIFY(tool.waitForStarted());
        CloudToolRegistry::instance().add(tool.processId());
        page.findChild<QComboBox *>("comboBox_yusheng")->setCurrentIndex(voice);
        page.findChild<QSlider *>("horizontalSlider_spd")->setValue(speed);
        page.findChild<QSlider *>("horizontalSlider_vol")->setValue(volume);

        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("确定"));
        // Clicking the button also covers its connection to the save action, not just the Save
        // method.
        QTest::mouseClick(page.findChild<QPushButton *>("pushButton_save"), Qt::LeftButton);
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("提示")});
        QCOMPARE(answerer.texts, QStringList{message});
        QCOMPARE(QFile::exists(m_locations->cacheDir() + "0123.wav"), !cleared);
        if (cleared) {
            // The modal box runs an event loop that may already have reaped the process. In that
            // case waitForFinished would return false, so it is only called while the process
            // still runs.
            if (tool.state() != QProcess::NotRunning)
                QVERIFY(tool.waitForFinished(5000));
            // CrashExit shows the process was ended by a signal and did not finish its 60 seconds.
            QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
            QVERIFY(CloudToolRegistry::instance().running().isEmpty());
        } else {
            QCOMPARE(tool.state(), QProcess::Running);
            // When nothing was cleared, the process is unregistered and killed here, so it does
            // not outlive the row and the registry starts empty for the next one.
            CloudToolRegistry::instance().remove(tool.processId());
            tool.kill();
            tool.waitForFinished(5000);
        }

        AppSettings &s = AppSettings::instance();
        QCOMPARE(s.yusheng(), Settings::SpeakerTransform(voice));
        QCOMPARE(s.speed.load(), speed);
        QCOMPARE(s.volume.load(), volume);
        // The root tag's attributes are expected in the fixed order yusheng, speed, volume. For
        // example, voice 0 with speed 7 and volume 10 gives yusheng="xf_xiaoyan" speed="7"
        // volume="10".
        const QByteArray expectedRoot =
            "<settings yusheng=\"" + Settings::SpeakerTransform(voice).toLatin1() + "\" speed=\"" +
            QByteArray::number(speed) + "\" volume=\"" + QByteArray::number(volume) + "\">\n";
        QVERIFY(readFile(settingsPath()).startsWith(expectedRoot));

        // The next page (the next start) shows what was saved.
        Settings again;
        QCOMPARE(again.findChild<QComboBox *>("comboBox_yusheng")->currentIndex(), voice);
        QCOMPARE(again.findChild<QSlider *>("horizontalSlider_spd")->value(), speed);
        QCOMPARE(again.findChild<QSlider *>("horizontalSlider_vol")->value(), volume);
    }

    // Cloud voices carry a "（云端）" suffix in the list only. The saved code for index 12 is
    // tx_101010, and reading it back selects index 12 again.
    void voiceListMarksTheCloudVoices()
    {
        installCloudFiles({"tool", "parameters", "credentials"});
        Settings page;
        auto *voices = page.findChild<QComboBox *>("comboBox_yusheng");
        QCOMPARE(voices->count(), VoiceTable::kCount);
        QCOMPARE(voices->itemText(0), QStringLiteral("普通话女声"));
        QCOMPARE(voices->itemText(1), QStringLiteral("普通话男声"));
        QCOMPARE(voices->itemText(2), QStringLiteral("小侠（精品情感男声）（云端）"));
        QCOMPARE(voices->itemText(12), QStringLiteral("小华（精品通用男声）（云端）"));
        // The loop starts at 2 because indexes 0 and 1 are the local voices and have no suffix.
        for (int i = 2; i < VoiceTable::kCount; ++i)
            QCOMPARE(voices->itemText(i), VoiceTable::shownNames().at(i) + QStringLiteral("（云端）"));

        // The mark is for the eye: settings.xml keeps the code.
        voices->setCurrentIndex(12);
        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("确定"));
        page.Save();
        QVERIFY(readFile(settingsPath()).startsWith("<settings yusheng=\"tx_101010\" "));
        Settings again;
        QCOMPARE(again.findChild<QComboBox *>("comboBox_yusheng")->currentIndex(), 12);
    }

    // Each row holds a cloud voice index, the parts installed, the parts the warning must list,
    // and the local voice named as the fallback. Rows with voices 3 and 16 expect 普通话女声, and rows
    // with 2, 6 and 12 expect 普通话男声.
    void savingACloudVoiceChecksItsFiles_data()
    {
        QTest::addColumn<int>("voice");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QString>("local"); // who speaks until the files are there
        QTest::newRow("all present") << 3 << QStringList{"tool", "parameters", "credentials"} << QStringList{}
                                     << QString();
        QTest::newRow("tool missing") << 3 << QStringList{"parameters", "credentials"} << QStringList{"tool"}
                                      << QStringLiteral("普通话女声");
        // Through installCloudFiles, this part writes the tool script but skips ExeOwner. The file
        // exists yet still has to be reported as a missing tool.
        QTest::newRow("tool not executable")
            << 2 << QStringList{"tool without execute permission", "parameters", "credentials"}
            << QStringList{"tool"} << QStringLiteral("普通话男声");
        QTest::newRow("parameter file missing") << 6 << QStringList{"tool", "credentials"}
                                                << QStringList{"parameters"} << QStringLiteral("普通话男声");
        QTest::newRow("account file missing") << 16 << QStringList{"tool", "parameters"}
                                              << QStringList{"credentials"} << QStringLiteral("普通话女声");
        // A directory at the credentials path must be reported as missing, just like an absent
        // file.
        QTest::newRow("account file is a folder")
            << 16 << QStringList{"tool", "parameters", "credentials as a folder"}
            << QStringList{"credentials"} << QStringLiteral("普通话女声");
        // An empty present list means installCloudFiles creates only the conf directory.
        QTest::newRow("nothing there")
            << 12 << QStringList{} << QStringList{"tool", "parameters", "credentials"}
            << QStringLiteral("普通话男声");
    }
    void savingACloudVoiceChecksItsFiles()
    {
        QFETCH(int, voice);
        QFETCH(QStringList, present);
        QFETCH(QStringList, missing);
        QFETCH(QString, local);
        installCloudFiles(present);
        Settings page;
        // The vol slider is set to 4 below so that the saved root differs from the defaults in
        // every row.
        page.findChild<QComboBox *>("comboBox_yusheng")->setCurrentIndex(voice);
        page.findChild<QSlider *>("horizontalSlider_vol")->setValue(4);

        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("确定"));
        page.Save();
        // Exactly one box appears whether the files are complete or not, either information or
        // warning.
        QCOMPARE(answerer.texts.size(), 1);
        // Saved either way: the rest of the page is wanted, and the files may come later.
        const QByteArray root = "<settings yusheng=\"" + Settings::SpeakerTransform(voice).toLatin1() +
                                "\" speed=\"6\" volume=\"4\">\n";
        QVERIFY(readFile(settingsPath()).startsWith(root));
        QCOMPARE(AppSettings::instance().yusheng(), Settings::SpeakerTransform(voice));
        // When nothing is missing, the plain information box with kLongSaved is expected, and the
        // row ends early.
        if (missing.isEmpty()) {
            QCOMPARE(answerer.titles, QStringList{QStringLiteral("提示")});
            QCOMPARE(answerer.texts, QStringList{kLongSaved});
            return;
        }
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("警告")});
        const QString text = answerer.texts.first();
        QVERIFY2(
            text.startsWith(QStringLiteral("配置保存成功！\r\n但当前选择的云端发音人还不能使用，缺少：\r\n")),
            qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("补齐之前，播报将改用本机%1！").arg(local)), qPrintable(text));
        // Exactly what is missing, each where it belongs; nothing that is there.
        const QList<std::pair<QString, QString>> parts{
            {"tool", QStringLiteral("云端语音程序：") + cloudPath("tool")},
            {"parameters", QStringLiteral("请求参数文件：") + cloudPath("parameters")},
            {"credentials", QStringLiteral("账号配置文件：") + cloudPath("credentials")}};
        // For each part, its labelled line with the absolute path and CRLF has to appear exactly
        // when that part is missing. Comparing the two booleans checks both directions at once.
        for (const auto &[part, line] : parts)
            QVERIFY2(text.contains(line + "\r\n") == missing.contains(part), qPrintable(text));
        // What the files hold is never shown.
        QVERIFY(!text.contains("SecretKey"));
    }

    void acceptedMusicDialogIsSaved()
    {
        Settings page;
        ModalAnswerer answerer;
        // Closing the dialog without saving writes nothing.
        answerer.handle([](QWidget *dialog) {
            dialog->findChild<QSlider *>("horizontalSlider")->setValue(20);
            dialog->close();
        });
        QTest::mouseClick(page.findChild<QPushButton *>("pushButton_bgMusic"), Qt::LeftButton);
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("背景音乐管理")});
        QVERIFY(!QFile::exists(settingsPath()));
        QCOMPARE(AppSettings::instance().musicVol.load(), 50);

        // A voice, speed and shop name edited on the page and not saved stay
        // unsaved when the music dialog's OK writes the music settings.
        page.findChild<QComboBox *>("comboBox_yusheng")->setCurrentIndex(1);
        page.findChild<QSlider *>("horizontalSlider_spd")->setValue(9);
        page.findChild<QLineEdit *>("lineEdit_shopName")->setText(QStringLiteral("未保存的店名"));
        // The spy is created after the unsaved page edits, so only emissions caused by the music
        // dialog's save are counted.
        QSignalSpy changed(&AppSettings::instance(), &AppSettings::changed);
        // This handler replaces the earlier one. It presses the dialog's own save, and the answer
        // queued next confirms the success box that follows.
        answerer.handle([](QWidget *dialog) {
            dialog->findChild<QSlider *>("horizontalSlider")->setValue(80);
            dialog->findChild<QPushButton *>("pushButton_save")->click();
        });
        answerer.answer(QStringLiteral("确定"));
        page.ShowMusicManager();
        QCOMPARE(answerer.texts.last(), QStringLiteral("配置保存成功！"));
        const QByteArray saved = readFile(settingsPath());
        QVERIFY(saved.contains("<musicConfig musicVol=\"80\""));
        // The root still carries the default voice and speed, so the music save writes
        // AppSettings' values and not the page's pending widget state.
        QVERIFY2(saved.startsWith("<settings yusheng=\"xf_xiaoyan\" speed=\"6\""), saved.constData());
        QVERIFY(!saved.contains("shopName"));
        QCOMPARE(AppSettings::instance().yusheng(), QStringLiteral("xf_xiaoyan"));
        QCOMPARE(AppSettings::instance().speed.load(), 6);
        // Whoever follows the music volume heard of it, and only of the music.
        QCOMPARE(changed.count(), 1);
        // One emission only, carrying Key::MusicVolume. Other listeners are not told about keys
        // that did not change.
        QCOMPARE(changed.first().at(0).value<AppSettings::Key>(), AppSettings::Key::MusicVolume);
    }

    // A failed write shows an error box, but the new speed still goes into AppSettings and the
    // cache is left alone.
    void failedSaveShowsTheErrorAndKeepsTheCache()
    {
        Settings page;
        // Because a directory sits at the settings file's path, the file cannot be written there.
        QVERIFY(QDir().mkpath(settingsPath())); // a folder where the file should go
        writeFile(m_locations->cacheDir() + "0123.wav", "RIFF");
        page.findChild<QSlider *>("horizontalSlider_spd")->setValue(2);

        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("确定"));
        page.Save();
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("错误")});
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("设置失败，可能是没有文件操作权限！"
                                                            "请以重新管理员权限运行本程序再试！")});
        // The speed reached the singleton even though the write failed, while the cache file was
        // kept.
        QCOMPARE(AppSettings::instance().speed.load(), 2);
        QVERIFY(QFile::exists(m_locations->cacheDir() + "0123.wav"));
    }

    // Backup copies the three data files to .bak names. If even one backup already exists it asks
    // first, and a refusal leaves every backup untouched.
    void backupAsksBeforeOverwriting()
    {
        Settings page;
        writeData("v1");
        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("确定"));
        page.Backup();
        // The leading space belongs to the expected text.
        QCOMPARE(answerer.texts, QStringList{QStringLiteral(" 数据备份成功!")});
        QCOMPARE(readFile(dataPath("timer.xml.bak")), QByteArray("timer.xml v1"));

        // One copy is enough to ask; declining keeps the old backups.
        QFile::remove(dataPath("price.xml.bak"));
        QFile::remove(dataPath("SimpleMode.xml.bak"));
        writeData("v2");
        answerer.answer(QStringLiteral("否"));
        page.Backup();
        QCOMPARE(answerer.titles.last(), QStringLiteral("警告"));
        QCOMPARE(answerer.texts.last(), QStringLiteral("数据备份文件已存在，是否覆盖？"));
        // The one queued answer was used by the question, so no other prepared answer was taken.
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(readFile(dataPath("timer.xml.bak")), QByteArray("timer.xml v1"));
        QVERIFY(!QFile::exists(dataPath("price.xml.bak")));

        answerer.answer(QStringLiteral("是"));
        answerer.answer(QStringLiteral("确定"));
        page.Backup();
        QCOMPARE(answerer.texts.last(), QStringLiteral(" 数据备份成功!"));
        // After confirmation, all three files hold v2, including the two whose backups had been
        // removed.
        for (const char *name : {"price.xml", "SimpleMode.xml", "timer.xml"})
            QCOMPARE(readFile(dataPath(QString(name) + ".bak")), QByteArray(name) + " v2");
    }

    // timer.xml is never written here, so the timer copy fails. Backups already made before the
    // failure, as SimpleMode.xml.bak shows, stay in place.
    void backupOfANeverSavedModeFails()
    {
        Settings page;
        writeFile(dataPath("price.xml"), "price");
        writeFile(dataPath("SimpleMode.xml"), "simple");
        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("确定"));
        page.Backup();
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("错误")});
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("备份失败，可能是没有文件操作权限！"
                                                            "请以重新管理员权限运行本程序再试！")});
        QCOMPARE(readFile(dataPath("SimpleMode.xml.bak")), QByteArray("simple"));
        QVERIFY(!QFile::exists(dataPath("timer.xml.bak")));
    }

    // Each row leaves out at least one of the three backups, and any gap must refuse the whole
    // restore.
    void restoreNeedsAllThreeBackups_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("no price") << QStringList{"SimpleMode.xml", "timer.xml"};
        QTest::newRow("no text") << QStringList{"price.xml", "timer.xml"};
        QTest::newRow("no timer") << QStringList{"price.xml", "SimpleMode.xml"};
    }
    void restoreNeedsAllThreeBackups()
    {
        QFETCH(QStringList, present);
        Settings page;
        writeData("now");
        for (const QString &name : present)
            writeFile(dataPath(name + ".bak"), "old");
        bool restarted = false;
        // The assignment expression both records the call and returns true.
        page.setRestarter([&] { return restarted = true; });

        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("确定"));
        page.Restore();
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("警告")});
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("数据备份不存在！")});
        for (const char *name : {"price.xml", "SimpleMode.xml", "timer.xml"})
            QCOMPARE(readFile(dataPath(name)), QByteArray(name) + " now");
        // A refused restore must leave the save gate open and must not restart.
        QVERIFY(!page.saveGate().held());
        QVERIFY(!restarted);
    }

    void restoreCopiesBackRaisesTheFlagAndRestarts()
    {
        // Passing a gate to the constructor lets the test read the gate's state directly, without
        // going through the page.
        SaveGate saves; // the station's, as the window passes it
        Settings page(nullptr, &saves);
        writeData("old");
        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("确定"));
        page.Backup();
        writeData("edited");
        int restarts = 0;
        bool flagUpAtRestart = false;
        // The restarter samples the gate when it is called, which is how the test checks that the
        // gate is held before a restart.
        page.setRestarter([&] {
            // The flag must be up before the new instance can start.
            flagUpAtRestart = saves.held();
            ++restarts;
            return true;
        });

        // Declining leaves everything as it is.
        answerer.answer(QStringLiteral("否"));
        page.Restore();
        QCOMPARE(answerer.texts.last(), QStringLiteral("数据还原操作将覆盖当前的数据，是否确认要操作？"));
        QCOMPARE(readFile(dataPath("price.xml")), QByteArray("price.xml edited"));
        QVERIFY(!saves.held());

        answerer.answer(QStringLiteral("是"));
        answerer.answer(QStringLiteral("确定"));
        page.Restore();
        QCOMPARE(answerer.titles.last(), QStringLiteral("提示"));
        QCOMPARE(answerer.texts.last(), QStringLiteral("数据还原成功，软件将自动重启！"));
        // Both queued answers were used: "是" for the overwrite question and "确定" for the success
        // box.
        QCOMPARE(answerer.pending(), 0);
        for (const char *name : {"price.xml", "SimpleMode.xml", "timer.xml"})
            QCOMPARE(readFile(dataPath(name)), QByteArray(name) + " old");
        // The gate stays held after the restart has been requested.
        QVERIFY(saves.held());
        QCOMPARE(restarts, 1);
        QVERIFY(flagUpAtRestart);
    }

    // 导入旧版数据: a folder, one confirmation, then a report of what was
    // taken and what not, and a restart on the new files as after a restore.
    void importOfOldDataConfirmsReportsAndRestarts()
    {
        Settings page;
        QTemporaryDir old;
        // The old price file is stored in Windows GBK, and after import the data file must contain
        // the fruit name as UTF-8, as checked below.
        writeFile(old.filePath("price.xml"),
                  windowsGbk(QStringLiteral("<PriceRecords>\n    <record name=\"西瓜\" price=\"1.98\"/>\n"
                                            "</PriceRecords>\n")));
        // A truncated root tag, expected to be listed as a damaged file that was not imported.
        writeFile(old.filePath("timer.xml"), "<TimerRecords");
        // Distinct current content shows whether a refused import left the data file alone.
        writeFile(dataPath("price.xml"), "<PriceRecords/>\n");
        QString folder;
        // The chooser captures folder by reference, so each later assignment changes what the next
        // import sees. An empty string stands for a cancelled choice.
        page.setFolderChooser([&] { return folder; });
        int restarts = 0;
        bool flagUpAtRestart = false;
        page.setRestarter([&] {
            flagUpAtRestart = page.saveGate().held();
            ++restarts;
            return true;
        });
        ModalAnswerer answerer;

        // No folder chosen: nothing asked, nothing done.
        page.ImportOldData();
        QVERIFY(answerer.texts.isEmpty());

        // A folder without data files.
        QTemporaryDir empty;
        folder = empty.path();
        answerer.answer(QStringLiteral("确定"));
        page.ImportOldData();
        QCOMPARE(answerer.texts.last(), QStringLiteral("所选文件夹中没有旧版数据文件！"));

        // Declined.
        folder = old.path();
        answerer.answer(QStringLiteral("否"));
        QTest::mouseClick(page.findChild<QPushButton *>("pushButton_importOld"), Qt::LeftButton);
        // The 2 counts the data files found in the old folder, price.xml and timer.xml, including
        // the damaged one.
        QCOMPARE(answerer.texts.last(),
                 QStringLiteral("导入旧版数据将覆盖当前的数据（共2个文件），是否确认要操作？"));
        QCOMPARE(readFile(dataPath("price.xml")), QByteArray("<PriceRecords/>\n"));
        QVERIFY(!page.saveGate().held());

        answerer.answer(QStringLiteral("是"));
        answerer.answer(QStringLiteral("确定"));
        page.ImportOldData();
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.titles.last(), QStringLiteral("提示"));
        // The report lists imported and skipped files in separate blocks, with the reason for each
        // skip in full-width parentheses.
        QCOMPARE(answerer.texts.last(),
                 QStringLiteral("已导入：\nprice.xml\n\n未导入：\ntimer.xml（文件已损坏）\n\n"
                                "软件将自动重启！"));
        QVERIFY(readFile(dataPath("price.xml")).contains(QStringLiteral("西瓜").toUtf8()));
        QVERIFY(page.saveGate().held());
        QCOMPARE(restarts, 1);
        QVERIFY(flagUpAtRestart);
    }

    // A restarter returning false must bring an error box, while the gate, already held, stays up.
    void failedRestartIsReported()
    {
        Settings page;
        writeData("old");
        for (const char *name : {"price.xml", "SimpleMode.xml", "timer.xml"})
            QVERIFY(QFile::copy(dataPath(name), dataPath(QString(name) + ".bak")));
        page.setRestarter([] { return false; });
        ModalAnswerer answerer;
        // Three answers are queued in order: the overwrite confirmation, the success box, then the
        // restart error box.
        answerer.answer(QStringLiteral("是"));
        answerer.answer(QStringLiteral("确定"));
        answerer.answer(QStringLiteral("确定"));
        page.Restore();
        QCOMPARE(answerer.titles.last(), QStringLiteral("错误"));
        QCOMPARE(answerer.texts.last(), QStringLiteral("软件自动重启失败，请手动启动本程序！"));
        QVERIFY(page.saveGate().held());
    }

    // Cleaning the cache ends registered cloud processes, deletes the cache files and reports how
    // many were removed.
    void cleanEndsOurCloudToolsAndCountsFiles()
    {
        Settings page;
        // A stand-in for a cloud tool that is still writing into the cache.
        QProcess tool;
        tool.start("sleep", {"60"});
        QVERIFY(tool.waitForStarted());
        CloudToolRegistry::instance().add(tool.processId());
        writeFile(m_locations->cacheDir() + "a.wav", "a");
        writeFile(m_locations->cacheDir() + "b.wav", "b");

        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("确定"));
        QTest::mouseClick(page.findChild<QPushButton *>("pushButton_cleanCache"), Qt::LeftButton);
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("提示")});
        // Two files, a.wav and b.wav, were deleted. The count covers deleted files only.
        QCOMPARE(answerer.texts, QStringList{QStringLiteral(" 共删除2个文件!")});
        // The box's event loop may already have seen the process end.
        if (tool.state() != QProcess::NotRunning)
            QVERIFY(tool.waitForFinished(5000));
        QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
        QVERIFY(CloudToolRegistry::instance().running().isEmpty());

        answerer.answer(QStringLiteral("确定"));
        // Calling ProcessClean again on the now empty cache reports 0 and raises no error.
        page.ProcessClean();
        QCOMPARE(answerer.texts.last(), QStringLiteral(" 共删除0个文件!"));
    }

private:
    // settings.xml lives in the program directory of the test locations, not in the data
    // directory.
    QString settingsPath() const { return m_locations->programDir() + "/settings.xml"; }
    QString dataPath(const QString &name) const { return m_locations->dataDir() + '/' + name; }
    // Where the cloud voices' tool and files belong: the tool beside the
    // program, the files in "conf" of the current directory.
    QString cloudPath(const QString &part) const
    {
        if (part == "tool")
            return CloudTool::programPath();
        // The path is resolved against the working directory at call time, so the test and the
        // page have to share the same current directory.
        return QDir::current().absoluteFilePath(part == "parameters" ? "conf/request_parameter.ini"
                                                                     : "conf/murrowin_auth.ini");
    }
    // Part names select actions. Any name starting with "tool" writes the script, but only the
    // exact name "tool" makes it executable. "credentials as a folder" creates a directory, and
    // every other name writes an ini file. A failing QVERIFY here leaves only this helper.
    void installCloudFiles(const QStringList &parts)
    {
        QVERIFY(QDir().mkpath("conf"));
        for (const QString &part : parts) {
            if (part.startsWith("tool")) {
                // A minimal shell script that exits with 0.
                writeFile(cloudPath("tool"), "#!/bin/sh\nexit 0\n");
                if (part == "tool")
                    QFile::setPermissions(cloudPath("tool"),
                                          QFile::permissions(cloudPath("tool")) | QFile::ExeOwner);
            } else if (part == "credentials as a folder") {
                QVERIFY(QDir().mkpath(cloudPath("credentials")));
            } else {
                // parameters and credentials both get the same ini content.
                writeFile(cloudPath(part), "[authorization]\nSecretKey=Gu4r6hREGApq02yv19foEAPJ2RIWQRRG\n");
            }
        }
    }
    // Each data file's content is its own name plus the version, for example "timer.xml v1". This
    // is the content that backup, restore and import checks compare.
    void writeData(const QByteArray &version)
    {
        for (const char *name : {"price.xml", "SimpleMode.xml", "timer.xml"})
            writeFile(dataPath(name), QByteArray(name) + ' ' + version);
    }

    // Created anew in init and released in cleanup, so every slot and row gets separate
    // directories.
    std::unique_ptr<TestLocations> m_locations;
};

// QTEST_MAIN builds the application object and runs each private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SettingsPageTest)
#include "SettingsPageTest.moc"
