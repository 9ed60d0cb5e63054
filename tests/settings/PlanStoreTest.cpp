/*
 * Checks PlanStore's plan list, kept as Plan.xml in the data folder of a TestLocations that is
 * created before each test and dropped after it. The tests cover an exact save and load round
 * trip, a lenient reader that accepts any element names, and the log line plus empty result for a
 * missing, broken or empty file. They also cover how the three mode types map to numbers and mode
 * files, and the name check that keeps a copied mode file inside the Plan folder.
 */
#include "settings/PlanStore.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

} // namespace

using Entry = PlanStore::Entry;

class PlanStoreTest : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets a new TestLocations, so it starts with no Plan.xml and an empty log; cleanup
    // resets the pointer before the next init builds another.
    void init() { m_locations = std::make_unique<TestLocations>(); }
    void cleanup() { m_locations.reset(); }

    void listIsWrittenAndReadBack()
    {
        // Two entries share a name but differ in type, and both are kept in order. The quotes and
        // ampersand in the second name check that save escapes them as &quot; and &amp;.
        const QList<Entry> plans{{QStringLiteral("工作日"), QStringLiteral("报价模式")},
                                 {QStringLiteral("a&b \"c\""), QStringLiteral("文字模式")},
                                 {QStringLiteral("工作日"), QStringLiteral("定时模式")}};
        QVERIFY(PlanStore::save(plans));
        QCOMPARE(readFile(m_locations->dataDir() + "/Plan.xml"),
                 QByteArray("<Plans>\n"
                            "    <plan name=\"工作日\" type=\"报价模式\"/>\n"
                            "    <plan name=\"a&amp;b &quot;c&quot;\" type=\"文字模式\"/>\n"
                            "    <plan name=\"工作日\" type=\"定时模式\"/>\n"
                            "</Plans>\n"));
        QCOMPARE(PlanStore::load(), plans);

        // An empty list still writes a file, holding only the self-closed root "<Plans/>", and it
        // loads back as no entries.
        QVERIFY(PlanStore::save({}));
        QCOMPARE(readFile(m_locations->dataDir() + "/Plan.xml"), QByteArray("<Plans/>\n"));
        QVERIFY(PlanStore::load().isEmpty());
    }

    void loadAcceptsAnyNamesAndMissingAttributes()
    {
        // Element names are not checked, so every element directly inside the root becomes an
        // entry and a missing attribute reads as an empty string. The child nested inside the plan
        // element is not read as an entry, so three entries come back, not four.
        writeFile(m_locations->dataDir() + "/Plan.xml",
                  "<list><x name=\"A\"/><y type=\"报价模式\"/><plan name=\"B\" type=\"定时模式\">"
                  "<ignored name=\"C\"/></plan></list>");
        QCOMPARE(
            PlanStore::load(),
            (QList<Entry>{{"A", ""}, {"", QStringLiteral("报价模式")}, {"B", QStringLiteral("定时模式")}}));
    }

    void unreadableListGivesNoPlans_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("logged");
        // No list before the first plan is saved: nothing to complain of.
        QTest::newRow("missing") << false << QByteArray()
                                 << QByteArray("[info    ]*open file failed, filename is ");
        QTest::newRow("broken") << true << QByteArray("<Plans><plan></Plans>")
                                << QByteArray("[error   ]*parse file failed");
        QTest::newRow("empty") << true << QByteArray("") << QByteArray("[debug   ]*no records");
    }
    void unreadableListGivesNoPlans()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, logged);
        if (present)
            writeFile(m_locations->dataDir() + "/Plan.xml", content);
        QVERIFY(PlanStore::load().isEmpty());
        const QByteArray log = readFile(m_locations->logFile());
        // Each logged pattern has the form "level*text". The level tag must occur in the log, and
        // the text, led by the "PlanMng::LoadPlan() ] " marker, must occur after that point. For
        // "broken", "[error   ]" is found first and the parse message is then searched from there.
        const QList<QByteArray> parts = logged.split('*');
        const qsizetype level = log.indexOf(parts[0]);
        QVERIFY2(level >= 0, log.constData());
        QVERIFY2(log.indexOf("PlanMng::LoadPlan() ] " + parts[1], level) > level, log.constData());
    }

    void typesMapToModes()
    {
        const QString data = m_locations->dataDir();
        // reloadType gives 0, 1 and 2 for the three known types and -1 for any other text.
        // modeFile gives an empty string for an empty type.
        QCOMPARE(PlanStore::reloadType(QStringLiteral("文字模式")), 0);
        QCOMPARE(PlanStore::reloadType(QStringLiteral("报价模式")), 1);
        QCOMPARE(PlanStore::reloadType(QStringLiteral("定时模式")), 2);
        QCOMPARE(PlanStore::reloadType(QStringLiteral("模式")), -1);
        QCOMPARE(PlanStore::modeFile(QStringLiteral("文字模式")), data + "/SimpleMode.xml");
        QCOMPARE(PlanStore::modeFile(QStringLiteral("报价模式")), data + "/price.xml");
        QCOMPARE(PlanStore::modeFile(QStringLiteral("定时模式")), data + "/timer.xml");
        QCOMPARE(PlanStore::modeFile(QString()), QString());
        QCOMPARE(PlanStore::planFile(QStringLiteral("节日")), data + "/Plan/节日.xml");
    }

    void namesMustStayInsideThePlanFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QStringLiteral("工作日") << true;
        QTest::newRow("blanks and dots") << QStringLiteral(" a.b ") << true;
        // ".." is accepted because the name only forms the file "Plan/...xml", which has no
        // separator and stays inside the folder. Only a slash, a backslash or an empty name is
        // refused.
        QTest::newRow("dot dot") << QStringLiteral("..") << true; // "Plan/...xml" is inside
        QTest::newRow("slash") << QStringLiteral("../price") << false;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void namesMustStayInsideThePlanFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(PlanStore::isValidName(name), valid);

        // The price mode's file is written first so that saveModeAs has a source to copy. A valid
        // name leaves exactly one file in the Plan folder; a refused name leaves none and logs
        // "copy file failed".
        writeFile(m_locations->dataDir() + "/price.xml", "<prices/>");
        QVERIFY(QDir().mkpath(PlanStore::planDir()));
        QCOMPARE(PlanStore::saveModeAs(QStringLiteral("报价模式"), name), valid);
        QCOMPARE(QDir(PlanStore::planDir()).entryList(QDir::Files | QDir::Hidden).size(), valid ? 1 : 0);
        // Whatever the name, the mode's own file is never touched.
        QCOMPARE(readFile(m_locations->dataDir() + "/price.xml"), QByteArray("<prices/>"));
        QCOMPARE(readFile(m_locations->logFile()).contains("PlanMng::SaveMode() ] copy file failed"), !valid);

        // Removing with a refused name must not reach outside the Plan folder, so price.xml still
        // exists afterwards.
        PlanStore::removePlanFile(name);
        QVERIFY(!valid || !QFile::exists(PlanStore::planFile(name)));
        QVERIFY(QFile::exists(m_locations->dataDir() + "/price.xml"));
    }

private:
    std::unique_ptr<TestLocations> m_locations;
};

QTEST_GUILESS_MAIN(PlanStoreTest)
#include "PlanStoreTest.moc"
