/*
 * Exercises the settings core against a new TestLocations, with the AppSettings singleton reset to
 * defaults before every test. The tests cover the setters' change signals, settings.xml read and
 * write through SettingsFile, the colour and page-time text conversions, and the VoiceTable code
 * and name lists. They also cover cache cleaning, the three-file data backup and restore, and
 * FileCopy's replace. Several tests edit AppSettings fields directly and then save or load through
 * SettingsFile, so each test relies on init's reset. Logging is checked by searching the log file
 * for the "Function() ] message" text that the code under test writes.
 */
#include "common/AppPaths.h"
#include "core/AppSettings.h"
#include "core/SettingsFile.h"
#include "core/VoiceTable.h"
#include "modes/timer/TaskPresets.h"
#include "settings/CleanCacheFiles.h"
#include "settings/DataBackup.h"
#include "settings/FileCopy.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

} // namespace

class SettingsCoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_locations = std::make_unique<TestLocations>();
        // Without this reset, values set on the shared singleton by one test would remain and
        // break the default checks of the next.
        AppSettings::instance().resetToDefaults();
    }
    void cleanup() { m_locations.reset(); }

    // Each setter tells the one key it covers, once, and only for a new
    // value; save() writes what the setters left.
    void settersTellEachRealChange_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<AppSettings::Key>("key");
        QTest::newRow("voice") << 0 << AppSettings::Key::Voice;
        // Changing only the speed still reports Key::Voice, because code, speed and volume are set
        // together as one Voice value.
        QTest::newRow("speed alone") << 1 << AppSettings::Key::Voice;
        QTest::newRow("music volume") << 2 << AppSettings::Key::MusicVolume;
        QTest::newRow("music order") << 3 << AppSettings::Key::MusicPlay;
        QTest::newRow("music list") << 4 << AppSettings::Key::MusicList;
        QTest::newRow("shop name") << 5 << AppSettings::Key::ShopName;
        QTest::newRow("timetable on") << 6 << AppSettings::Key::TimerOn;
        QTest::newRow("price screen page time") << 7 << AppSettings::Key::PriceScreen;
    }
    void settersTellEachRealChange()
    {
        QFETCH(int, which);
        QFETCH(AppSettings::Key, key);
        AppSettings &s = AppSettings::instance();
        // set(false) passes the same values that resetToDefaults left, and set(true) passes a
        // different one. Each case calls only one setter, so exactly one key is expected.
        const auto set = [&s, which](bool changed) {
            switch (which) {
            case 0:
                s.setVoice({changed ? QStringLiteral("tx_101005") : QStringLiteral("xf_xiaoyan"), 6, 10});
                break;
            case 1:
                s.setVoice({QStringLiteral("xf_xiaoyan"), changed ? 8 : 6, 10});
                break;
            case 2:
                s.setMusicVolume(changed ? 70 : 50);
                break;
            case 3: {
                AppSettings::MusicPlay play;
                play.order = changed ? 2 : 0;
                s.setMusicPlay(play);
                break;
            }
            case 4:
                s.setMusicList(changed ? QStringList{QStringLiteral("/m/一.mp3")} : QStringList{});
                break;
            case 5:
                s.setShopName(changed ? QStringLiteral("好又多") : QString());
                break;
            case 6:
                s.setTimerOn(changed);
                break;
            case 7:
                s.setPriceScreen({30, QStringLiteral("红"), QStringLiteral("白"), QStringLiteral("黑"),
                                  QStringLiteral("白"),
                                  changed ? QStringLiteral("45秒") : QStringLiteral("30秒")});
                break;
            }
        };
        QSignalSpy changed(&s, &AppSettings::changed);
        set(false); // the defaults again: nothing to tell
        QCOMPARE(changed.count(), 0);
        set(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).value<AppSettings::Key>(), key);
        set(true);
        QCOMPARE(changed.count(), 1);

        // What save() writes is read back as it was set.
        QVERIFY(s.save());
        const AppSettings::Voice voice = s.voice();
        // The values are copied before resetToDefaults so the reloaded ones can be compared with
        // what save wrote.
        const int musicVol = s.musicVol, order = s.musicPlayType, seconds = s.pageSeconds;
        const QStringList list = s.musicList;
        const QString shop = s.shopName;
        const bool timerOn = s.timerOn;
        s.resetToDefaults();
        // Loading from AppPaths::settingsFilePath() shows that save() wrote to that path.
        SettingsFile::load(AppPaths::settingsFilePath(), s);
        QCOMPARE(s.voice().code, voice.code);
        QCOMPARE(s.voice().speed, voice.speed);
        QCOMPARE(s.musicVol.load(), musicVol);
        QCOMPARE(s.musicPlayType.load(), order);
        QCOMPARE(s.musicList, list);
        QCOMPARE(s.shopName, shop);
        QCOMPARE(s.timerOn, timerOn);
        QCOMPARE(s.pageSeconds, seconds);
    }

    void missingFileKeepsDefaults()
    {
        AppSettings &s = AppSettings::instance();
        // No settings.xml exists in the program folder here, so every default stays. Derived
        // values follow the default colour texts: 红 gives 0xFF0000 and 黑 gives 0x000000.
        SettingsFile::load(m_locations->programDir() + "/settings.xml", s);
        QCOMPARE(s.yusheng(), QStringLiteral("xf_xiaoyan"));
        QCOMPARE(s.speed.load(), 6);
        QCOMPARE(s.volume.load(), 10);
        QCOMPARE(s.musicVol.load(), 50);
        QVERIFY(s.musicList.isEmpty());
        QCOMPARE(s.pageSeconds, 30);
        QCOMPARE(s.titleBGColorRGB, 0xFF0000);
        QCOMPARE(s.priceBgColorRGB, 0x000000);
        // Nothing to report about a file that is simply not there.
        QVERIFY(!readFile(m_locations->logFile()).contains("Settings::Load"));
    }

    void loadTakesEveryValueWhateverTheElementNames()
    {
        const QString path = m_locations->programDir() + "/settings.xml";
        writeFile(path, "<cfg yusheng=\"tx_101005\" speed=\"3\" volume=\"8\">\n"
                        "    <screen fontSize=\"40\" titleBGColor=\"蓝\" titleColor=\"黄\""
                        " priceBgColor=\"FF8800\" priceColor=\"绿\" pageTime=\"45秒\"/>\n"
                        "    <music musicVol=\"75\" musicPlayType=\"2\" musicStartType=\"1\""
                        " smallWhenPlaying=\"1\">\n"
                        "        <a name=\"/m/一.mp3\"/>\n"
                        "        <b/>\n"
                        "        <c name=\"/m/100%.mp3\"/>\n"
                        "    </music>\n"
                        "</cfg>\n");
        AppSettings &s = AppSettings::instance();
        // A stale list is set first to show that load replaces the list rather than appending to
        // it.
        s.musicList = QStringList{"/old.mp3"};
        SettingsFile::load(path, s);
        QCOMPARE(s.yusheng(), QStringLiteral("tx_101005"));
        QCOMPARE(s.speed.load(), 3);
        QCOMPARE(s.volume.load(), 8);
        QCOMPARE(s.fontSize, 40);
        QCOMPARE(s.titleBGColor, QStringLiteral("蓝"));
        QCOMPARE(s.titleColor, QStringLiteral("黄"));
        QCOMPARE(s.priceBgColor, QStringLiteral("FF8800"));
        QCOMPARE(s.priceColor, QStringLiteral("绿"));
        QCOMPARE(s.pageTime, QStringLiteral("45秒"));
        QCOMPARE(s.musicVol.load(), 75);
        QCOMPARE(s.musicPlayType.load(), 2);
        QCOMPARE(s.musicStartType.load(), 1);
        QCOMPARE(s.smallWhenPlaying.load(), 1);
        // The list is replaced, and a child without a name is skipped.
        QCOMPARE(s.musicList, (QStringList{"/m/一.mp3", "/m/100%.mp3"}));
        // Derived values follow the loaded texts.
        QCOMPARE(s.titleBGColorRGB, 0x0000FF);
        QCOMPARE(s.titleColorRGB, 0xFFFF00);
        QCOMPARE(s.priceBgColorRGB, 0xFF8800);
        QCOMPARE(s.priceColorRGB, 0x00FF00);
        QCOMPARE(s.pageSeconds, 45);
    }

    void partialFileKeepsTheRest()
    {
        // A music block without its volume is no music block: its tracks and
        // options are ignored. An empty voice keeps the current one.
        const QString path = m_locations->programDir() + "/settings.xml";
        writeFile(path, "<settings yusheng=\"\" speed=\"9\">\n"
                        "    <musicConfig musicPlayType=\"1\">\n"
                        "        <music name=\"/m/a.mp3\"/>\n"
                        "    </musicConfig>\n"
                        "</settings>\n");
        AppSettings &s = AppSettings::instance();
        SettingsFile::load(path, s);
        // The empty yusheng keeps xf_xiaoyan while speed 9 is still taken, and the volume, which
        // is missing, stays 10.
        QCOMPARE(s.yusheng(), QStringLiteral("xf_xiaoyan"));
        QCOMPARE(s.speed.load(), 9);
        QCOMPARE(s.volume.load(), 10);
        QVERIFY(s.musicList.isEmpty());
        QCOMPARE(s.musicPlayType.load(), 0);
        QCOMPARE(s.musicVol.load(), 50);
    }

    void brokenFileIsLoggedAndIgnored_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("not xml") << QByteArray("<settings speed=\"3\"><a></settings>")
                                 << QByteArray("parse settings.xml file failed");
        QTest::newRow("empty") << QByteArray("") << QByteArray("no settings");
        QTest::newRow("comment only") << QByteArray("<!-- nothing -->\n") << QByteArray("no settings");
    }
    void brokenFileIsLoggedAndIgnored()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, logged);
        const QString path = m_locations->programDir() + "/settings.xml";
        writeFile(path, content);
        AppSettings &s = AppSettings::instance();
        SettingsFile::load(path, s);
        // Speed stays at its default 6 in every row, since neither a broken nor an empty file
        // changes any value.
        QCOMPARE(s.speed.load(), 6);
        const QByteArray log = readFile(m_locations->logFile());
        QVERIFY2(log.contains("[error   ]"), log.constData());
        QVERIFY2(log.contains("Settings::Load() ] " + logged), log.constData());

        // A file that cannot be parsed is kept aside before a save replaces it.
        const QStringList kept =
            QDir(m_locations->programDir()).entryList({"settings.xml.damaged-*"}, QDir::Files);
        // Only the parse failure leaves one suffixed settings.xml.damaged- copy with the original
        // bytes. Empty and comment-only files leave none.
        if (logged.startsWith("parse")) {
            QCOMPARE(kept.size(), 1);
            QCOMPARE(readFile(m_locations->programDir() + '/' + kept.first()), content);
        } else {
            QVERIFY(kept.isEmpty());
        }
    }

    // The shop's name goes into settings.xml only once set, and from then on
    // the stock texts say it instead of the placeholder.
    void shopNameIsWrittenOnceSetAndNamesTheStockTexts()
    {
        AppSettings &s = AppSettings::instance();
        // With no shop name set, toXml writes no shopName attribute at all, and the stock texts
        // name the placeholder shop.
        QVERIFY(!SettingsFile::toXml(s).contains("shopName"));
        const QString welcome = TaskPresets::text(1);
        QVERIFY(welcome.contains(QStringLiteral("欢迎光临Fenwarde超市")));

        // The blanks around the name are trimmed on save, so the attribute and the reloaded value
        // hold the name without them.
        s.shopName = QStringLiteral("  百佳超市 ");
        const QString path = m_locations->programDir() + "/settings.xml";
        QVERIFY(SettingsFile::save(path, s));
        QVERIFY(readFile(path).startsWith(
            QStringLiteral(
                "<settings yusheng=\"xf_xiaoyan\" speed=\"6\" volume=\"10\" shopName=\"百佳超市\">")
                .toUtf8()));
        s.resetToDefaults();
        QVERIFY(s.shopName.isEmpty());
        SettingsFile::load(path, s);
        QCOMPARE(s.shopName, QStringLiteral("百佳超市"));

        // Stock text 1 equals the earlier text with the placeholder shop replaced by the set name.
        // Text 0 names no shop and keeps its fixed wording.
        QCOMPARE(TaskPresets::text(1), QString(welcome).replace(QStringLiteral("Fenwarde超市"), s.shopName));
        QVERIFY(TaskPresets::text(2).contains(QStringLiteral("欢迎光临百佳超市")));
        QCOMPARE(TaskPresets::text(0),
                 QString::fromUtf16(
                     u"各位同事早上好，还有五分钟，我们的超市就要开始营业了，请大家整理好自己的仪容仪表，"
                     u"各就各位，让我们以饱满的精神，温馨的服务，去迎接每一位顾客的到来。祝大家在新的一天里，"
                     u"工作愉快，谢谢！"));
    }

    void writtenDocumentIsExact()
    {
        AppSettings &s = AppSettings::instance();
        s.setYusheng("tx_102003");
        s.speed = 7;
        s.volume = 4;
        // "禁用" as the page time reads back as 0 seconds, matching the pageTimes case.
        s.pageTime = QStringLiteral("禁用");
        s.musicVol = 75;
        s.smallWhenPlaying = 1;
        // A "%" in a path must reach the file untouched.
        s.musicList = QStringList{"/home/u/音乐/a%d%s.mp3", "/b&c.mp3"};
        // The expected bytes fix the attribute order, the four-space indent and one music element
        // per track. They also fix & written as &amp; and the % sequences written as they are.
        const QByteArray expected =
            "<settings yusheng=\"tx_102003\" speed=\"7\" volume=\"4\">\n"
            "    <priceScreen fontSize=\"30\" titleBGColor=\"红\" titleColor=\"白\" "
            "priceBgColor=\"黑\" priceColor=\"白\" pageTime=\"禁用\"/>\n"
            "    <musicConfig musicVol=\"75\" musicPlayType=\"0\" musicStartType=\"0\" "
            "smallWhenPlaying=\"1\">\n"
            "        <music name=\"/home/u/音乐/a%d%s.mp3\"/>\n"
            "        <music name=\"/b&amp;c.mp3\"/>\n"
            "    </musicConfig>\n"
            "</settings>\n";
        QCOMPARE(SettingsFile::toXml(s), expected);

        const QString path = m_locations->programDir() + "/settings.xml";
        QVERIFY(SettingsFile::save(path, s));
        QCOMPARE(readFile(path), expected);

        s.resetToDefaults();
        SettingsFile::load(path, s);
        QCOMPARE(s.yusheng(), QStringLiteral("tx_102003"));
        QCOMPARE(s.musicList, (QStringList{"/home/u/音乐/a%d%s.mp3", "/b&c.mp3"}));
        QCOMPARE(s.pageSeconds, 0);
    }

    void failedWriteIsLogged()
    {
        // The missing subfolder is never created, so the save fails, no file appears, and the full
        // path is logged.
        const QString path = m_locations->programDir() + "/missing/settings.xml";
        QVERIFY(!SettingsFile::save(path, AppSettings::instance()));
        QVERIFY(!QFile::exists(path));
        QVERIFY(readFile(m_locations->logFile())
                    .contains("Settings::Save() ] write config file(" + path.toUtf8() + ") failed"));
    }

    void colourTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rgb");
        QTest::newRow("黑") << QStringLiteral("黑") << 0x000000;
        QTest::newRow("白") << QStringLiteral("白") << 0xFFFFFF;
        QTest::newRow("红") << QStringLiteral("红") << 0xFF0000;
        QTest::newRow("黄") << QStringLiteral("黄") << 0xFFFF00;
        QTest::newRow("蓝") << QStringLiteral("蓝") << 0x0000FF;
        QTest::newRow("绿") << QStringLiteral("绿") << 0x00FF00;
        QTest::newRow("hex") << QStringLiteral("FF8800") << 0xFF8800;
        // A short hex text is read as a plain number, not widened per digit: "abc" gives 0xABC.
        // Unknown names, empty text and values above 0xFFFFFF such as "1000000" give 0.
        QTest::newRow("short hex") << QStringLiteral("abc") << 0xABC;
        QTest::newRow("unknown name") << QStringLiteral("紫") << 0;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("wider than rgb") << QStringLiteral("1000000") << 0;
    }
    void colourTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, rgb);
        QCOMPARE(AppSettings::colorToRgb(text), rgb);
    }

    void pageTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        QTest::newRow("30秒") << QStringLiteral("30秒") << 30;
        QTest::newRow("20秒") << QStringLiteral("20秒") << 20;
        QTest::newRow("禁用") << QStringLiteral("禁用") << 0;
        // Digits without the 秒 suffix are still read as seconds; empty text gives 0.
        QTest::newRow("digits only") << QStringLiteral("90") << 90;
        QTest::newRow("empty") << QString() << 0;
    }
    void pageTimes()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        QCOMPARE(AppSettings::pageTimeToSeconds(text), seconds);
    }

    void speakerTransform()
    {
        const QStringList codes{"xf_xiaoyan", "xf_xiaoyu", "tx_101000", "tx_101001", "tx_101002", "tx_101003",
                                "tx_101004",  "tx_101005", "tx_101006", "tx_101007", "tx_101008", "tx_101009",
                                "tx_101010",  "tx_102000", "tx_102001", "tx_102002", "tx_102003"};
        // Index and code convert both ways for all 17 entries, in this exact order.
        for (int i = 0; i < codes.size(); ++i) {
            QCOMPARE(VoiceTable::SpeakerTransform(i), codes[i]);
            QCOMPARE(VoiceTable::SpeakerTransform(codes[i]), i);
        }
        // Indexes outside 0 to 16 fall back to xf_xiaoyan. Unknown codes give index 0, including
        // the uppercase form of a known code, so matching is case-sensitive.
        for (int outside : {-1, 17, 100})
            QCOMPARE(VoiceTable::SpeakerTransform(outside), QStringLiteral("xf_xiaoyan"));
        for (const char *unknown : {"", "xf_nobody", "tx_999999", "XF_XIAOYAN"})
            QCOMPARE(VoiceTable::SpeakerTransform(QString::fromLatin1(unknown)), 0);

        const QStringList shown = VoiceTable::shownNames();
        QCOMPARE(shown.size(), 17);
        QCOMPARE(shown[0], QStringLiteral("普通话女声"));
        QCOMPARE(shown[2], QStringLiteral("小侠（精品情感男声）"));
        QCOMPARE(shown[12], QStringLiteral("小华（精品通用男声）"));
        // One bracket style: full-width, each opened bracket closed.
        for (const QString &s : shown) {
            QVERIFY2(!s.contains(u'(') && !s.contains(u')'), qPrintable(s));
            QCOMPARE(s.count(u'（'), s.count(u'）'));
        }
    }

    void localVoiceOfTheSameSexStandsIn()
    {
        // The men of the list; everyone else is a woman's voice.
        const QStringList men{"xf_xiaoyu", "tx_101000", "tx_101004", "tx_101010"};
        for (int i = 0; i < VoiceTable::kCount; ++i) {
            const QString code = VoiceTable::SpeakerTransform(i);
            const bool man = men.contains(code);
            QCOMPARE(VoiceTable::sexOf(code), man ? VoiceTable::Sex::Male : VoiceTable::Sex::Female);
            QCOMPARE(VoiceTable::localVoiceFor(code),
                     man ? QStringLiteral("xf_xiaoyu") : QStringLiteral("xf_xiaoyan"));
            QCOMPARE(VoiceTable::isCloud(code), i >= 2);
            QCOMPARE(VoiceTable::listedNames().at(i),
                     VoiceTable::shownNames().at(i) + (i >= 2 ? QStringLiteral("（云端）") : QString()));
        }
        // A code the table lacks is no cloud voice; the default voice speaks for it.
        for (const char *unknown : {"tx_999999", "", "yy_xiaoyu"}) {
            QVERIFY(!VoiceTable::isCloud(QString::fromLatin1(unknown)));
            QCOMPARE(VoiceTable::localVoiceFor(QString::fromLatin1(unknown)), QStringLiteral("xf_xiaoyan"));
        }
    }

    void cleanCacheCountsOnlyFilesDirectlyInside()
    {
        const QString cache = m_locations->cacheDir();
        // Of the five files written, only the three visible ones directly in the cache folder are
        // removed and counted. The hidden file and the one in the subfolder stay, so the count is
        // 3 and a second call gives 0.
        QVERIFY(QDir().mkpath(cache + "sub"));
        writeFile(cache + "a.wav", "a");
        writeFile(cache + "b.wav", "b");
        writeFile(cache + "concat.txt", "c");
        writeFile(cache + ".hidden", "h");
        writeFile(cache + "sub/inner.wav", "i");
        QCOMPARE(CleanCacheFiles(), 3);
        QVERIFY(!QFile::exists(cache + "a.wav"));
        QVERIFY(!QFile::exists(cache + "b.wav"));
        QVERIFY(!QFile::exists(cache + "concat.txt"));
        QVERIFY(QFile::exists(cache + ".hidden"));
        QVERIFY(QFile::exists(cache + "sub/inner.wav"));
        QCOMPARE(CleanCacheFiles(), 0);
    }

    void cleanMissingCacheGivesZero()
    {
        // With the cache folder itself removed, cleaning finds nothing and reports 0.
        QVERIFY(QDir(m_locations->cacheDir()).removeRecursively());
        QCOMPARE(CleanCacheFiles(), 0);
    }

    void backupCopiesAllThreeAndStopsAtAMissingFile()
    {
        const QString data = m_locations->dataDir();
        writeFile(data + "/price.xml", "price v1");
        writeFile(data + "/timer.xml", "timer v1");
        writeFile(data + "/timer.xml.bak", "timer old");
        // Only timer.xml.bak exists beforehand, so allBackupsExist is false.
        QVERIFY(!DataBackup::allBackupsExist());

        // SimpleMode.xml was never saved: price is backed up, the rest is not.
        QString failed;
        // Backup runs in the order price, SimpleMode, timer and stops at the first missing source,
        // which it reports through failed. timer.xml is never reached, so its backup still reads
        // "timer old".
        QVERIFY(!DataBackup::backup(&failed));
        QCOMPARE(failed, data + "/SimpleMode.xml");
        QCOMPARE(readFile(data + "/price.xml.bak"), QByteArray("price v1"));
        QVERIFY(!QFile::exists(data + "/SimpleMode.xml.bak"));
        QCOMPARE(readFile(data + "/timer.xml.bak"), QByteArray("timer old"));
        QVERIFY(readFile(m_locations->logFile())
                    .contains("Settings::Backup() ] backup data file(" + (data + "/SimpleMode.xml").toUtf8() +
                              ") failed"));

        writeFile(data + "/SimpleMode.xml", "simple v1");
        QVERIFY(DataBackup::backup(&failed));
        QVERIFY(DataBackup::allBackupsExist());
        QCOMPARE(readFile(data + "/SimpleMode.xml.bak"), QByteArray("simple v1"));
        QCOMPARE(readFile(data + "/timer.xml.bak"), QByteArray("timer v1"));
    }

    void restoreStopsAtAMissingBackupLeavingThatFile()
    {
        const QString data = m_locations->dataDir();
        for (const char *name : {"price.xml", "SimpleMode.xml", "timer.xml"})
            writeFile(data + '/' + name, QByteArray("now ") + name);
        writeFile(data + "/price.xml.bak", "old price");
        writeFile(data + "/SimpleMode.xml.bak", "old simple");

        QString failed;
        QVERIFY(!DataBackup::restore(&failed));
        QCOMPARE(failed, data + "/timer.xml");
        QCOMPARE(readFile(data + "/price.xml"), QByteArray("old price"));
        QCOMPARE(readFile(data + "/SimpleMode.xml"), QByteArray("old simple"));
        QCOMPARE(readFile(data + "/timer.xml"), QByteArray("now timer.xml"));
        const QByteArray log = readFile(m_locations->logFile());
        // A successful restore logs both the backup path and the destination path; the failure
        // logs only the destination.
        QVERIFY(log.contains("Settings::Restore() ] restore data file from [" +
                             (data + "/price.xml.bak").toUtf8() + "] to [" + (data + "/price.xml").toUtf8() +
                             "]"));
        QVERIFY(log.contains("Settings::Restore() ] restore data file(" + (data + "/timer.xml").toUtf8() +
                             ") failed"));
    }

    void copyReplacesOnlyOnSuccess()
    {
        const QString dir = m_locations->dataDir();
        writeFile(dir + "/target", "keep me");
        // The source is missing, so replace fails and the target keeps its earlier content.
        QVERIFY(!FileCopy::replace(dir + "/absent", dir + "/target"));
        QCOMPARE(readFile(dir + "/target"), QByteArray("keep me"));

        // Each byte is i*7 truncated to char, so the 200 KiB source is not uniform, and a short or
        // reordered copy would not compare equal.
        QByteArray big(200 * 1024, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 7);
        writeFile(dir + "/source", big);
        QVERIFY(FileCopy::replace(dir + "/source", dir + "/target"));
        QCOMPARE(readFile(dir + "/target"), big);
    }

private:
    std::unique_ptr<TestLocations> m_locations;
};

QTEST_GUILESS_MAIN(SettingsCoreTest)
#include "SettingsCoreTest.moc"
