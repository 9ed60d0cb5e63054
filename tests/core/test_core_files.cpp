#include "app/WindowLayout.h"
#include "common/WavHeader.h"
#include "common/XmlFile.h"
#include "core/AppSettings.h"
#include "core/Mode.h"
#include "core/SaveLeftovers.h"
#include "core/SettingsFile.h"
#include "modes/price/PriceFile.h"
#include "modes/text/TextListFile.h"
#include "modes/timer/TimerFile.h"
#include "settings/FileCopy.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"
#include "support/WindowsText.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}
} // namespace

class TestCoreFiles : public QObject
{
    Q_OBJECT

private slots:
    void xmlPrintsWithoutDeclarationFourBlanksAndChinese()
    {
        TestLocations where;
        tinyxml2::XMLDocument doc;
        auto *root = doc.NewElement("root");
        doc.InsertEndChild(root);
        auto *child = doc.NewElement("item");
        XmlFile::setAttribute(child, "text", QStringLiteral("西瓜 <1块> & \"甜\""));
        root->InsertEndChild(child);
        auto *grand = doc.NewElement("sub");
        child->InsertEndChild(grand);
        const QByteArray bytes = XmlFile::print(doc);
        QCOMPARE(bytes, QByteArray("<root>\n    <item text=\"") +
                            QStringLiteral("西瓜 &lt;1块&gt; &amp; &quot;甜&quot;").toUtf8() +
                            "\">\n        <sub/>\n    </item>\n</root>\n");

        const QString path = where.dataDir() + "/x.xml";
        QVERIFY(XmlFile::writeAtomic(path, bytes));
        tinyxml2::XMLDocument back;
        tinyxml2::XMLElement *r = nullptr;
        QCOMPARE(XmlFile::load(path, back, &r), XmlFile::LoadResult::Ok);
        QCOMPARE(XmlFile::attribute(r->FirstChildElement(), "text"), QStringLiteral("西瓜 <1块> & \"甜\""));
    }

    void xmlLoadCases_data()
    {
        QTest::addColumn<QByteArray>("content"); // "-" for no file
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("rootName");
        QTest::newRow("missing") << QByteArray("-") << int(XmlFile::LoadResult::OpenFailed) << "";
        QTest::newRow("empty") << QByteArray("") << int(XmlFile::LoadResult::NoRoot) << "";
        QTest::newRow("comment only") << QByteArray("<!-- x -->") << int(XmlFile::LoadResult::NoRoot) << "";
        QTest::newRow("truncated") << QByteArray("<root><a x=\"1\"") << int(XmlFile::LoadResult::ParseFailed)
                                   << "";
        QTest::newRow("garbage") << QByteArray("\x01\x02\xff\xfe binary")
                                 << int(XmlFile::LoadResult::ParseFailed) << "";
        QTest::newRow("blanks only") << QByteArray(" \n\t\r\n") << int(XmlFile::LoadResult::NoRoot) << "";
        QTest::newRow("zeroed first block") << QByteArray(16, '\0') + QByteArray("<root><a/></root>")
                                            << int(XmlFile::LoadResult::ParseFailed) << "";
        QTest::newRow("any root name") << QByteArray("<!-- c --><whatever><a/></whatever>")
                                       << int(XmlFile::LoadResult::Ok) << "whatever";
    }
    void xmlLoadCases()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, result);
        QFETCH(QString, rootName);
        TestLocations where;
        const QString path = where.dataDir() + "/in.xml";
        if (content != "-") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement *root = nullptr;
        QCOMPARE(int(XmlFile::load(path, doc, &root)), result);
        if (!rootName.isEmpty())
            QCOMPARE(QString::fromUtf8(root->Name()), rootName);
    }

    // Every data file goes through one reader; a file from a Chinese Windows
    // installation (GBK, no declaration) must come in with its Chinese, its
    // original kept once beside it, and UTF-8 on disk from then on.
    void windowsFilesAreReadAsGb18030()
    {
        TestLocations where;
        const QString list = QStringLiteral("<records recycle=\"true\">\n    <record>欢迎光临本店</record>\n"
                                            "    <record>今日鸡蛋特价，欢迎选购</record>\n</records>\n");
        const QByteArray windows = windowsGbk(list);
        QVERIFY(!windows.isEmpty());
        QVERIFY(windows != list.toUtf8());
        const QString path = where.dataDir() + "/SimpleMode.xml";
        writeFile(path, windows);

        TextListFile::Content content = TextListFile::read(path);
        QCOMPARE(content.status, XmlFile::LoadResult::Ok);
        QCOMPARE(content.rows,
                 (QStringList{QStringLiteral("欢迎光临本店"), QStringLiteral("今日鸡蛋特价，欢迎选购")}));
        QVERIFY(content.recycle);
        QCOMPARE(readFile(path + ".gbk"), windows);
        QCOMPARE(readFile(path), list.toUtf8());
        QVERIFY(readFile(where.logFile()).contains("SimpleMode.xml was not UTF-8; read as GB18030"));

        // Read again: nothing new is kept, the copy stays as it came.
        content = TextListFile::read(path);
        QCOMPARE(content.rows.size(), 2);
        QCOMPARE(filesIn(where.dataDir()), (QStringList{"SimpleMode.xml", "SimpleMode.xml.gbk"}));

        // Another GBK file of that name later: the first copy is never
        // overwritten, the second original goes beside it.
        const QByteArray second =
            windowsGbk(QStringLiteral("<records>\n    <record>新品上市</record>\n</records>\n"));
        writeFile(path, second);
        QCOMPARE(TextListFile::read(path).rows, QStringList{QStringLiteral("新品上市")});
        QCOMPARE(readFile(path + ".gbk"), windows);
        const QStringList files = filesIn(where.dataDir());
        QCOMPARE(files.size(), 3);
        QVERIFY(files.at(2).startsWith("SimpleMode.xml.gbk-"));
        QCOMPARE(readFile(where.dataDir() + "/" + files.at(2)), second);

        // The other lists and the settings, music paths included.
        writeFile(where.dataDir() + "/price.xml",
                  windowsGbk(QStringLiteral(
                      "<PriceRecords recycle=\"false\">\n    <record name=\"西瓜\" price=\"1.98\" "
                      "unit=\"一斤\"/>\n</PriceRecords>\n")));
        const PriceFile::Content prices = PriceFile::read(where.dataDir() + "/price.xml");
        QCOMPARE(prices.records, QList<PriceRecord>{PriceRecord::goods(QStringLiteral("西瓜"), "1.98",
                                                                       QStringLiteral("一斤"))});
        writeFile(where.dataDir() + "/timer.xml",
                  windowsGbk(QStringLiteral("<TimerRecords>\n    <record title=\"开门\" start=\"07:55\" "
                                            "end=\"2s\">早上好</record>\n</TimerRecords>\n")));
        QList<TimerTask> tasks;
        QCOMPARE(TimerFile::load(where.dataDir() + "/timer.xml", tasks), XmlFile::LoadResult::Ok);
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks[0].title, QStringLiteral("开门"));
        QCOMPARE(tasks[0].content, QStringLiteral("早上好"));
        writeFile(where.dataDir() + "/settings.xml",
                  windowsGbk(QStringLiteral(
                      "<settings shopName=\"东门超市\" speed=\"5\">\n    <music musicVol=\"40\">\n"
                      "        <record name=\"/home/店/音乐/早晨.mp3\"/>\n    </music>\n"
                      "</settings>\n")));
        AppSettings &settings = AppSettings::instance();
        settings.resetToDefaults();
        SettingsFile::load(where.dataDir() + "/settings.xml", settings);
        QCOMPARE(settings.shopName, QStringLiteral("东门超市"));
        QCOMPARE(settings.musicList, QStringList{QStringLiteral("/home/店/音乐/早晨.mp3")});
        settings.resetToDefaults();
        for (const char *name : {"price.xml", "timer.xml", "settings.xml"})
            QVERIFY2(QFile::exists(where.dataDir() + "/" + name + ".gbk"), name);

        // Bytes that are neither UTF-8 nor GB18030 stay as they are: damaged.
        const QString broken = where.dataDir() + "/broken.xml";
        writeFile(broken, QByteArray("<records><record>\x81\x20</record></records>"));
        tinyxml2::XMLDocument doc;
        XmlFile::load(broken, doc, nullptr);
        QVERIFY(!QFile::exists(broken + ".gbk"));
        QCOMPARE(readFile(broken), QByteArray("<records><record>\x81\x20</record></records>"));
    }

    // A missing attribute or text reads as an empty text, not a null one
    // (a null name marks a goods row that was never typed).
    void missingAttributesReadAsEmptyTexts()
    {
        tinyxml2::XMLDocument doc;
        QCOMPARE(doc.Parse("<r a=\"\"><e/></r>"), tinyxml2::XML_SUCCESS);
        const tinyxml2::XMLElement *root = doc.FirstChildElement();
        for (const QString &value : {XmlFile::attribute(root, "a"), XmlFile::attribute(root, "missing"),
                                     XmlFile::text(root->FirstChildElement())}) {
            QVERIFY(value.isEmpty());
            QVERIFY(!value.isNull());
        }
    }

    void damagedFileIsKeptBesideTheOriginal()
    {
        TestLocations where;
        const QString path = where.dataDir() + "/price.xml";
        QVERIFY(XmlFile::preserveDamaged(path).isEmpty()); // nothing to keep
        QVERIFY(XmlFile::writeAtomic(path, "<records><record>西瓜"));
        const QString copy = XmlFile::preserveDamaged(path);
        QVERIFY(copy.startsWith(path + ".damaged-"));
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("<records><record>西瓜"));
    }

    void atomicWriteKeepsOldFileWhenItCannotWrite()
    {
        TestLocations where;
        QVERIFY(!XmlFile::writeAtomic(where.dataDir() + "/missing-dir/x.xml", "data"));
        const QString path = where.dataDir() + "/keep.xml";
        QVERIFY(XmlFile::writeAtomic(path, "first"));
        QVERIFY(XmlFile::writeAtomic(path, "second"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("second"));
    }

    // On a full disk (or one with less room than the new content) a data file
    // is replaced whole or not at all: the old content stays, the caller is
    // told, and no temporary or partial file is left behind.
    void writesFailWholeOnAFullDisk_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("size");  // bytes of the new content
        QTest::addColumn<int>("leave"); // bytes left free on the disk
        QTest::addColumn<bool>("fits");
        for (const char *op : {"write", "copy", "keep damaged"}) {
            const QString o = QString::fromLatin1(op);
            QTest::addRow("%s, small, disk full", op) << o << 200 << 0 << false;
            QTest::addRow("%s, large, disk full", op) << o << 40000 << 0 << false;
            QTest::addRow("%s, large, one page left", op) << o << 40000 << 4096 << false;
            QTest::addRow("%s, small, fits in the room left", op) << o << 200 << 4096 << true;
        }
    }
    void writesFailWholeOnAFullDisk()
    {
        QFETCH(QString, operation);
        QFETCH(int, size);
        QFETCH(int, leave);
        QFETCH(bool, fits);
        TestLocations where;
        SmallDisk disk(where.dataDir(), 256);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));

        const QString target = where.dataDir() + "/price.xml";
        QByteArray content(size, 'n');
        content.prepend("<new>");
        const QByteArray old = operation == "keep damaged" ? content : QByteArray("<old/>\n");
        writeFile(target, old);
        const QString source = where.workDir() + "/source.xml";
        writeFile(source, content);
        QVERIFY(disk.fill(leave));
        QCOMPARE(disk.freeBytes(), qint64(leave));

        QStringList expectedFiles = {"filler.bin", "price.xml"};
        if (operation == "write") {
            QCOMPARE(XmlFile::writeAtomic(target, content), fits);
        } else if (operation == "copy") {
            QCOMPARE(FileCopy::replace(source, target), fits);
        } else {
            const QString copy = XmlFile::preserveDamaged(target);
            QCOMPARE(!copy.isEmpty(), fits);
            if (fits) {
                QCOMPARE(readFile(copy), content);
                expectedFiles << QFileInfo(copy).fileName();
            }
        }
        QCOMPARE(readFile(target), fits && operation != "keep damaged" ? content : old);
        QStringList files = QDir(where.dataDir()).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        expectedFiles.sort();
        QCOMPARE(files, expectedFiles);
    }

    // A kill during a save leaves the temporary file of the save beside the
    // file ("SimpleMode.xml.cdQWJb"); start-up clears those of the program's
    // own files and nothing else.
    void saveLeftoversAreClearedAndNothingElse_data()
    {
        QTest::addColumn<QString>("folder"); // data, plans or program
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cleared");
        const QList<std::tuple<const char *, const char *, bool>> cases = {
            {"data", "SimpleMode.xml.cdQWJb", true},
            {"data", "price.xml.AbC123", true},
            {"data", "timer.xml.qwerty", true},
            {"data", "Plan.xml.ZZZZZZ", true},
            {"data", "TimerDay.xml.aB3dE6", true},
            {"data", "DayStart.xml.Q1w2E3", true},
            {"data", "TimerDay.xml", false},
            {"data", "timer.xml.bak.Xy12Zq", true},
            {"data", "price.xml.damaged-20240101-101010.QwErTy", true},
            {"data", "price.xml", false},
            {"data", "price.xml.bak", false},
            {"data", "price.xml.damaged-20240101-101010", false},
            {"data", "price.xml.cdQWJ", false},
            {"data", "price.xml.cdQWJbb", false},
            {"data", "price.xml.cd-WJb", false},
            {"data", "other.xml.cdQWJb", false},
            {"data", "notes.txt", false},
            {"data", "settings.xml.cdQWJb", false},
            {"plans", "平日.xml.cdQWJb", true},
            {"plans", "平日.xml", false},
            {"plans", "a.xml.xml", false},
            {"plans", "readme.txt.cdQWJb", false},
            {"program", "settings.xml.cdQWJb", true},
            {"program", "settings.xml.damaged-20240101-101010.abcDEF", true},
            {"program", ".ostrevan-write-probe-AbCdEf", true},
            {"program", "settings.xml", false},
            {"program", "ostrevan.log", false},
            {"program", "price.xml.cdQWJb", false},
        };
        for (const auto &[folder, name, cleared] : cases)
            QTest::addRow("%s/%s", folder, name) << folder << QString::fromUtf8(name) << cleared;
    }
    void saveLeftoversAreClearedAndNothingElse()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(bool, cleared);
        TestLocations where;
        const QString dir = folder == "program" ? where.programDir()
                            : folder == "plans" ? where.dataDir() + "/Plan"
                                                : where.dataDir();
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + '/' + name;
        writeFile(path, QByteArray(1000, 'x'));
        // A folder of such a name is not a file a save left.
        const QString folderOfThatName = dir + "/sub";
        QVERIFY(QDir().mkpath(folderOfThatName + '/' + name));

        const QStringList removed = SaveLeftovers::clear();
        QCOMPARE(QFile::exists(path), !cleared);
        QCOMPARE(removed, cleared ? QStringList{path} : QStringList());
        QVERIFY(QFileInfo(folderOfThatName + '/' + name).isDir());
        if (cleared)
            QVERIFY(readFile(where.logFile()).contains(QFile::encodeName(path)));
    }

    void wavHeader()
    {
        const QByteArray h = WavHeader::make(72000);
        QCOMPARE(h.size(), 44);
        QCOMPARE(h.left(4), QByteArray("RIFF"));
        QCOMPARE(qFromLittleEndian<quint32>(h.constData() + 4), 72036u);
        QCOMPARE(h.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(qFromLittleEndian<quint16>(h.constData() + 20), quint16(1));
        QCOMPARE(qFromLittleEndian<quint16>(h.constData() + 22), quint16(1));
        QCOMPARE(qFromLittleEndian<quint32>(h.constData() + 24), 16000u);
        QCOMPARE(qFromLittleEndian<quint16>(h.constData() + 32), quint16(2));
        QCOMPARE(qFromLittleEndian<quint16>(h.constData() + 34), quint16(16));
        QCOMPARE(h.mid(36, 4), QByteArray("data"));
        WavHeader::Info info;
        QVERIFY(WavHeader::parse(h, &info));
        QCOMPARE(info.byteRate, 32000u);
        QCOMPARE(info.dataSize, 72000u);
        QVERIFY(!WavHeader::parse(h.left(43), &info));
    }

    void routing_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("target");
        // 3: no mode
        using T = Mode;
        QTest::newRow("0") << 0 << int(T::Text);
        QTest::newRow("0x00FFFFFF") << 0x00FFFFFF << int(T::Text);
        QTest::newRow("-1") << -1 << int(T::Text);
        QTest::newRow("0x01000000") << 0x01000000 << int(T::Price);
        QTest::newRow("0x01FFFFFF") << 0x01FFFFFF << int(T::Price);
        QTest::newRow("0x02000000") << 0x02000000 << int(T::Timer);
        QTest::newRow("0x02FFFFFF") << 0x02FFFFFF << int(T::Timer);
        QTest::newRow("0x03000000") << 0x03000000 << 3;
        QTest::newRow("0x7FFFFFFF") << 0x7FFFFFFF << 3;
    }
    void routing()
    {
        QFETCH(int, index);
        QFETCH(int, target);
        const std::optional<Mode> mode = Modes::ofIndex(index);
        QCOMPARE(mode ? int(*mode) : 3, target);
    }

    void placementAndTabWidths()
    {
        const QRect r = WindowLayout::placement(QRect(0, 0, 1920, 1040), 384);
        QCOMPARE(r.x(), 768);
        QCOMPARE(r.y(), 30);
        QCOMPARE(r.height(), 990);
        QCOMPARE(r.width(), 384);
        QCOMPARE(WindowLayout::placement(QRect(0, 0, 1025, 700), 384).x(), 320); // truncating
        QCOMPARE(WindowLayout::tabWidth(384, 4), 96);
        QCOMPARE(WindowLayout::tabWidth(387, 4), 96);
        QCOMPARE(WindowLayout::tabWidth(300, 0), 300);
    }
};

QTEST_GUILESS_MAIN(TestCoreFiles)
#include "test_core_files.moc"
