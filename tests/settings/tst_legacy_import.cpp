// Bringing in the data of a Windows installation: GBK files without a
// declaration, file names in any letter case, plans added to the plans here,
// and a report of what was taken and what was not.
#include "common/AppPaths.h"
#include "core/AppSettings.h"
#include "core/SettingsFile.h"
#include "modes/price/PriceFile.h"
#include "modes/text/TextListFile.h"
#include "settings/LegacyImport.h"
#include "settings/PlanStore.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"
#include "support/WindowsText.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class LegacyImportTest : public QObject
{
    Q_OBJECT

private slots:
    void takesWhatItCanAndSaysWhatItCannot()
    {
        // where is the empty data folder here; old plays the Windows installation.
        TestLocations where;
        QTemporaryDir old;
        // The plan folder is lowercase here, yet the report names its files under Plan/.
        QDir(old.path()).mkpath("plan");
        const QString simple =
            QStringLiteral("<records recycle=\"true\">\n    <record>欢迎光临本店</record>\n</records>\n");
        // windowsGbk gives GBK bytes with no encoding declaration, as the old program wrote them.
        writeFile(old.filePath("SimpleMode.xml"), windowsGbk(simple));
        // Windows does not care for letter case; the copy keeps whatever it had.
        writeFile(old.filePath("PRICE.XML"),
                  windowsGbk(QStringLiteral("<PriceRecords recycle=\"false\">\n    <record name=\"西瓜\" "
                                            "price=\"1.98\" unit=\"一斤\"/>\n</PriceRecords>\n")));
        // Cut off inside an attribute, so it cannot be parsed; it is reported as 文件已损坏 and the
        // local timer.xml is kept.
        writeFile(old.filePath("timer.xml"),
                  windowsGbk(QStringLiteral("<TimerRecords><record title=\"开门")));
        writeFile(old.filePath("settings.xml"),
                  windowsGbk(QStringLiteral("<settings shopName=\"东门超市\" speed=\"6\"/>\n")));
        writeFile(old.filePath("Plan.xml"),
                  windowsGbk(QStringLiteral("<Plans>\n    <plan name=\"早市\" type=\"报价模式\"/>\n"
                                            "    <plan name=\"周末\" type=\"文字模式\"/>\n</Plans>\n")));
        writeFile(old.filePath("plan/早市.xml"),
                  windowsGbk(QStringLiteral("<PriceRecords>\n    <record name=\"豆腐\" price=\"2.00\" "
                                            "unit=\"一块\"/>\n</PriceRecords>\n")));
        writeFile(old.filePath("plan/周末.xml"), windowsGbk(simple));
        // Not a data file, so find leaves it out.
        writeFile(old.filePath("readme.txt"), "not a data file");

        // The shop here has a plan of its own and a list the import replaces.
        QVERIFY(PlanStore::save({{QStringLiteral("晚市"), QStringLiteral("定时模式")}}));
        writeFile(where.dataDir() + "/timer.xml", "<TimerRecords/>\n");

        // Seven files: the three lists, settings.xml, Plan.xml and both plan files, leaving
        // readme.txt out.
        QCOMPARE(LegacyImport::find(old.path()).size(), 7);
        const LegacyImport::Report report = LegacyImport::run(old.path());
        // Names come out in the case used here (PRICE.XML as price.xml), with the plan files
        // listed before Plan.xml.
        QCOMPARE(report.taken,
                 (QStringList{"SimpleMode.xml", "price.xml", "settings.xml", QStringLiteral("Plan/周末.xml"),
                              QStringLiteral("Plan/早市.xml"), "Plan.xml"}));
        QCOMPARE(report.notTaken, QStringList{QStringLiteral("timer.xml（文件已损坏）")});

        // Converted, and read by the modes as they are.
        QCOMPARE(readFile(where.dataDir() + "/SimpleMode.xml"), simple.toUtf8());
        QCOMPARE(TextListFile::read(where.dataDir() + "/SimpleMode.xml").rows,
                 QStringList{QStringLiteral("欢迎光临本店")});
        QCOMPARE(
            PriceFile::read(where.dataDir() + "/price.xml").records,
            QList<PriceRecord>{PriceRecord::goods(QStringLiteral("西瓜"), "1.98", QStringLiteral("一斤"))});
        QCOMPARE(readFile(where.dataDir() + "/timer.xml"), QByteArray("<TimerRecords/>\n"));
        AppSettings &settings = AppSettings::instance();
        // Reset first, so the checked values can only come from the imported settings file.
        settings.resetToDefaults();
        SettingsFile::load(AppPaths::settingsFilePath(), settings);
        QCOMPARE(settings.shopName, QStringLiteral("东门超市"));
        QCOMPARE(settings.speed.load(), 6);
        settings.resetToDefaults();
        // Imported plans follow the existing 晚市, in the order Plan.xml lists them.
        QCOMPARE(PlanStore::load(),
                 (QList<PlanStore::Entry>{{QStringLiteral("晚市"), QStringLiteral("定时模式")},
                                          {QStringLiteral("早市"), QStringLiteral("报价模式")},
                                          {QStringLiteral("周末"), QStringLiteral("文字模式")}}));
        QCOMPARE(PriceFile::read(PlanStore::planFile(QStringLiteral("早市"))).records.at(0).name,
                 QStringLiteral("豆腐"));
        QVERIFY(PlanStore::isLoadable(QStringLiteral("周末")));
    }

    void refusesWhatIsNoList()
    {
        TestLocations where;
        QTemporaryDir old;
        QVERIFY(LegacyImport::find(old.path()).isEmpty());
        // One byte over kMaxFileBytes, so it is refused as 文件过大.
        writeFile(old.filePath("price.xml"), QByteArray(LegacyImport::kMaxFileBytes + 1, ' '));
        // Bytes the import cannot decode, refused as 编码无法识别.
        writeFile(old.filePath("SimpleMode.xml"), QByteArray("\x81\x20\xff<records/>"));
        writeFile(where.dataDir() + "/price.xml", "<PriceRecords/>\n");
        const LegacyImport::Report report = LegacyImport::run(old.path());
        QVERIFY(report.taken.isEmpty());
        QCOMPARE(report.notTaken, (QStringList{QStringLiteral("SimpleMode.xml（编码无法识别）"),
                                               QStringLiteral("price.xml（文件过大）")}));
        // Refused files leave the local price list untouched and create no SimpleMode.xml.
        QCOMPARE(readFile(where.dataDir() + "/price.xml"), QByteArray("<PriceRecords/>\n"));
        QVERIFY(!QFile::exists(where.dataDir() + "/SimpleMode.xml"));
    }
};

QTEST_GUILESS_MAIN(LegacyImportTest)
#include "tst_legacy_import.moc"
