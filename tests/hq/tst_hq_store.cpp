// The console's database on SQLite and on a real PostgreSQL: migrations,
// each spoken item kept once however often it arrives, the shops' state, the
// report's counts, and a failed write that keeps nothing.
#include "TestPostgres.h"

#include "console/ConsoleStore.h"
#include "console/ShopIngest.h"

#include "network/ChainMessages.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

// The chain name handed to ShopIngest::read; the "other chain" case below expects a topic naming a
// different chain to be refused, so every topic built here must carry this same name.
const QString kChain = QStringLiteral("east");

// Only this shape of topic, with the shop as the fourth segment, is read as a history item; the
// plan topic case shows a different shape is refused even with a good payload.
QString historyTopic(const QString &shop)
{
    return QStringLiteral("ostrevan/east/store/%1/history").arg(shop);
}

// Every record gets the same duration and voice, so items differ only by text, start, result,
// reason and tab. The default tab text also matters to readsOnlyWellFormedMessages, which swaps
// exactly that text out of a payload to make an unknown tab.
PlayRecord record(const QString &text, const QDateTime &start,
                  PlayRecord::Result result = PlayRecord::Result::Done, const QString &reason = QString(),
                  const QString &tab = QStringLiteral("文字"))
{
    PlayRecord r;
    r.start = start;
    r.durationMs = 2000;
    r.tab = tab;
    r.text = text;
    r.voice = QStringLiteral("zh-CN-a");
    r.result = result;
    r.reason = reason;
    return r;
}

// A message as the console reads it off the broker.
ShopMessage message(const QString &shop, const QByteArray &payload)
{
    QString why;
    // The fixture goes through the same reader the console uses, with a fixed receive time of 1000
    // ms. qFatal ends the whole run, not just the current test function.
    const std::optional<ShopMessage> m = ShopIngest::read(kChain, historyTopic(shop), payload, 1000, &why);
    if (!m)
        qFatal("the test's message is not readable: %s", qPrintable(why));
    return *m;
}

// Returns the first column of the first row, or -1 when the query fails or yields no row, so a
// count comparison fails visibly instead of reading an invalid value.
qint64 scalar(ConsoleStore &store, const QString &sql)
{
    QSqlQuery q(store.database());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

} // namespace

// Runs each database test once on SQLite and once on a throwaway PostgreSQL server, each time on a
// freshly created database. The message reader is also tested on its own, without a database.
class HqStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Each _data slot calls backends(), so its test function runs once per backend row and can
    // QFETCH the "postgres" column.
    void migrations_data() { backends(); }
    void migrations();
    void keepsEachItemOnce_data() { backends(); }
    void keepsEachItemOnce();
    void shopStates_data() { backends(); }
    void shopStates();
    void reportCounts_data() { backends(); }
    void reportCounts();
    void failedWriteKeepsNothing_data() { backends(); }
    void failedWriteKeepsNothing();
    void readsOnlyWellFormedMessages();

private:
    void backends();
    // A new, empty database of the row's backend, migrated up to `upTo`.
    bool open(ConsoleStore &store, int upTo = -1, QString *url = nullptr);

    // Stays null when no PostgreSQL binaries are found; open() then reports m_postgresProblem and
    // the PostgreSQL rows are skipped.
    std::unique_ptr<TestPostgres> m_postgres;
    QString m_postgresProblem;
    // Holds the SQLite files; QTemporaryDir removes the directory and its files when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    // One counter for both backends gives every open a new name t1, t2, …, so no test ever reuses
    // another's data.
    int m_databases = 0;
};

void HqStoreTest::initTestCase()
{
    if (TestPostgres::binDir().isEmpty()) {
        m_postgresProblem = QStringLiteral("PostgreSQL is not installed: the postgresql rows are skipped");
        return;
    }
    m_postgres = std::make_unique<TestPostgres>();
    // A failed start fails initTestCase, and QtTest then runs none of the test functions.
    QVERIFY2(m_postgres->start(), qPrintable(m_postgres->error()));
}

void HqStoreTest::backends()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
}

// Must be called from a data-driven test function because QFETCH reads the current row. It returns
// false only for a PostgreSQL row without a server; any other failure stops the run through
// qFatal.
bool HqStoreTest::open(ConsoleStore &store, int upTo, QString *url)
{
    QFETCH(bool, postgres);
    QString u;
    if (postgres) {
        if (!m_postgres) {
            qWarning("%s", qPrintable(m_postgresProblem));
            return false;
        }
        // Each test gets its own PostgreSQL database named after the counter; an empty URL means
        // creation failed.
        u = m_postgres->createDatabase(QStringLiteral("t%1").arg(++m_databases));
        if (u.isEmpty())
            qFatal("cannot create a database: %s", qPrintable(m_postgres->error()));
    } else {
        // A SQLite database is chosen by a "sqlite:" prefix on a file path inside the temporary
        // directory.
        u = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("t%1.db").arg(++m_databases));
    }
    if (url)
        *url = u;
    QString why;
    if (!store.open(u, QString(), &why, upTo))
        qFatal("cannot open the database: %s", qPrintable(why));
    return true;
}

// QSKIP returns from the calling test function. The if has no braces, so only the QSKIP depends on
// the result of open().
#define OPEN_OR_SKIP(...)                                                                                    \
    if (!open(__VA_ARGS__))                                                                                  \
    QSKIP("PostgreSQL is not installed")

void HqStoreTest::migrations()
{
    // The URL is kept so that later blocks reopen the same database. Each block's scope destroys
    // its store before the next one opens.
    QString url;
    {
        ConsoleStore store;
        // Stopping the migrations at version 1 gives an old schema that already holds one play,
        // for the upgrade below to carry over.
        OPEN_OR_SKIP(store, 1, &url);
        QCOMPARE(store.schemaVersion(), 1);
        int added = 0;
        const QDateTime t(QDate(2026, 3, 1), QTime(9, 0), QTimeZone(8 * 3600));
        QVERIFY(store.ingest({message("s1", ChainMessages::history(record("欢迎光临", t), "a-1"))}, &added));
        QCOMPARE(added, 1);
    }
    {
        // The next start brings the schema up to date and keeps what was there.
        ConsoleStore store;
        QString why;
        QVERIFY2(store.open(url, QString(), &why), qPrintable(why));
        QCOMPARE(store.schemaVersion(), ConsoleStore::latestVersion());
        QCOMPARE(scalar(store, "SELECT COUNT(*) FROM plays"), 1);
        QVERIFY2(store.addUser({"boss", "$argon2id$x", "admin"}, &why), qPrintable(why));
        // A second user with the same name is refused with a reason mentioning "exists". The first
        // user's role stays "admin", as the next block checks.
        QVERIFY(!store.addUser({"boss", "$argon2id$y", "viewer"}, &why));
        QVERIFY(why.contains("exists"));
    }
    {
        // Opening an up-to-date database changes nothing; one from a newer
        // program is refused rather than misread.
        ConsoleStore store;
        QString why;
        QVERIFY2(store.open(url, QString(), &why), qPrintable(why));
        // The count still equals latestVersion after another open, so opening an up-to-date
        // database added no rows to schema_migrations.
        QCOMPARE(scalar(store, "SELECT COUNT(*) FROM schema_migrations"), ConsoleStore::latestVersion());
        QCOMPARE(store.user("boss")->role, QStringLiteral("admin"));
        QSqlQuery q(store.database());
        // A version one past the latest is written by hand, as a newer program would leave it; the
        // store has been destroyed by the time the next open runs.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO schema_migrations (version, applied_ms) VALUES (%1, 0)")
                           .arg(ConsoleStore::latestVersion() + 1)));
    }
    ConsoleStore store;
    QString why;
    QVERIFY(!store.open(url, QString(), &why));
    QVERIFY2(why.contains("newer"), qPrintable(why));
}

void HqStoreTest::keepsEachItemOnce()
{
    ConsoleStore store;
    OPEN_OR_SKIP(store);
    const QDateTime t(QDate(2026, 3, 2), QTime(10, 15, 3), QTimeZone(8 * 3600));
    const QByteArray first = ChainMessages::history(record("会员日九折", t), "id-1");
    const QByteArray second = ChainMessages::history(record("会员日九折", t.addSecs(30)), "id-2");
    // An older shop's message without an id: the same bytes are the same item.
    const QByteArray old = ChainMessages::history(record("老版本门店", t.addSecs(60)));
    int added = 0;
    // first appears twice in this batch and counts once, and old has no id. So 2 of the 3 messages
    // are added.
    QVERIFY(store.ingest({message("s1", first), message("s1", first), message("s1", old)}, &added));
    QCOMPARE(added, 2);
    // Redelivered later, and handed over again from the shop's backlog after
    // a reconnection, with a new one among them.
    QVERIFY(store.ingest({message("s1", old), message("s1", second), message("s1", first)}, &added));
    QCOMPARE(added, 1);
    // The same id in another shop is another item.
    QVERIFY(store.ingest({message("s2", first)}, &added));
    QCOMPARE(added, 1);

    // 2 + 1 + 1 = 4 plays. The daily totals in play_days agree, so a skipped duplicate never
    // touches the daily counters either.
    QCOMPARE(scalar(store, "SELECT COUNT(*) FROM plays"), 4);
    QCOMPARE(scalar(store, "SELECT SUM(plays) FROM play_days"), 4);
    QCOMPARE(scalar(store, "SELECT SUM(plays) FROM shop_days WHERE shop = 's1'"), 3);
    qint64 count = 0;
    QStringList texts;
    // Filter fields in order: from, to, shop, tab, text.
    ConsoleStore::Filter f{QDate(2026, 3, 2), QDate(2026, 3, 2), "s1", "", ""};
    // The callback gets one row per matching play, with the text in column 3, and count gets the
    // number of matches. The expected order follows the plays' start times.
    QVERIFY(store.plays(
        f, 100, [&](const QStringList &row) { texts << row[3]; }, &count));
    QCOMPARE(count, 3);
    QCOMPARE(texts, (QStringList{"会员日九折", "会员日九折", "老版本门店"}));
}

void HqStoreTest::shopStates()
{
    ConsoleStore store;
    OPEN_OR_SKIP(store);
    // Status messages are built directly here, bypassing ShopIngest::read. The receive time and
    // the status time are the same instant in ms.
    auto status = [](bool online, const QString &item, qint64 ms) {
        ShopMessage m;
        m.kind = ShopMessage::Kind::Status;
        m.shop = QStringLiteral("s1");
        m.receivedMs = ms;
        m.status.online = online;
        m.status.lastItem = item;
        m.status.playing = {"price"};
        m.status.applied.insert("price", QString(64, u'a'));
        m.status.time = QDateTime::fromMSecsSinceEpoch(ms);
        return m;
    };
    // Only kind, shop and receive time are set, as for a last will with no status fields; the test
    // expects the store to read it as offline.
    ShopMessage will;
    will.kind = ShopMessage::Kind::Status;
    will.shop = QStringLiteral("s1");
    will.receivedMs = 50000;
    int added = 0;
    QVERIFY2(store.ingest({status(true, "第一条", 10000)}, &added), qPrintable(store.lastError()));
    QVERIFY(store.ingest({status(true, "第二条", 20000)}, &added));
    QJsonObject s = store.shops(QDate::currentDate()).at(0).toObject();
    QCOMPARE(s.value("online").toBool(), true);
    // The second status is also online, so "since" keeps the 10000 ms of the first one.
    QCOMPARE(s.value("since").toDouble(), 10000.0); // still online since the first
    QCOMPARE(s.value("lastItem").toString(), QStringLiteral("第二条"));
    QCOMPARE(s.value("applied").toObject().value("price").toString(), QString(64, u'a'));
    // The broker's last will: offline since it came, the rest as it was.
    QVERIFY(store.ingest({will}, &added));
    s = store.shops(QDate::currentDate()).at(0).toObject();
    QCOMPARE(s.value("online").toBool(), false);
    // "since" moves to the will's receive time of 50000 ms. The last item and the playing list
    // come from the earlier status, because the will carries neither.
    QCOMPARE(s.value("since").toDouble(), 50000.0);
    QCOMPARE(s.value("lastItem").toString(), QStringLiteral("第二条"));
    QCOMPARE(s.value("playing").toString(), QStringLiteral("price"));
}

void HqStoreTest::reportCounts()
{
    ConsoleStore store;
    OPEN_OR_SKIP(store);
    const auto zone = QTimeZone(8 * 3600);
    const QDateTime nine(QDate(2026, 3, 3), QTime(9, 5), zone);
    const QDateTime ten(QDate(2026, 3, 3), QTime(10, 5), zone);
    const QDateTime nextDay(QDate(2026, 3, 4), QTime(9, 5), zone);
    QList<ShopMessage> batch;
    int n = 0;
    // Every record gets its own id m1, m2, …, so all 8 are kept.
    auto add = [&](const QString &shop, const PlayRecord &r) {
        batch << message(shop, ChainMessages::history(r, QStringLiteral("m%1").arg(++n)));
    };
    add("s1", record("满100减20%", nine));
    add("s1", record("满100减20%", nine.addSecs(60)));
    add("s1", record("满100减20%", ten, PlayRecord::Result::Done, "云端发音人没有合成出语音，由本机代播"));
    add("s1", record("满100减20%", ten.addSecs(60), PlayRecord::Result::Failed, "语音合成失败"));
    add("s1", record("满100减20%", ten.addSecs(90), PlayRecord::Result::Cut, "停止播放"));
    add("s1", record("满100减2", ten.addSecs(120)));
    add("s2", record("寻人启事", ten, PlayRecord::Result::Done, QString(), "插播"));
    add("s1", record("满100减20%", nextDay));
    int added = 0;
    QVERIFY(store.ingest(batch, &added));
    QCOMPARE(added, batch.size());

    struct Case
    {
        ConsoleStore::Filter filter;
        double groups, plays, standIns, cuts, failures;
    };
    const QDate d3(2026, 3, 3), d4(2026, 3, 4);
    const Case cases[] = {
        {{d3, d4, "", "", ""}, 4, 6, 1, 1, 1},
        {{d3, d3, "", "", ""}, 3, 5, 1, 1, 1},
        {{d3, d3, "s2", "", ""}, 1, 1, 0, 0, 0},
        {{d3, d4, "", "插播", ""}, 1, 1, 0, 0, 0},
        // "%" is a character of the text here, not a wildcard.
        {{d3, d4, "", "", "20%"}, 2, 4, 1, 1, 1},
        {{d3, d4, "", "", "减2"}, 3, 5, 1, 1, 1},
        {{d4.addDays(1), d4.addDays(2), "", "", ""}, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const QJsonObject r = store.report(c.filter, 100);
        const QJsonObject t = r.value("totals").toObject();
        const QString label = c.filter.shop + c.filter.tab + c.filter.text + c.filter.from.toString();
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        QCOMPARE(r.value("groups").toDouble(), c.groups);
        QVERIFY2(t.value("plays").toDouble() == c.plays, qPrintable(label));
        QCOMPARE(t.value("standIns").toDouble(), c.standIns);
        QCOMPARE(t.value("cuts").toDouble(), c.cuts);
        QCOMPARE(t.value("failures").toDouble(), c.failures);
    }
    // A page of groups says there are more; the totals are still all of them.
    const QJsonObject page = store.report({d3, d4, "", "", ""}, 3);
    QCOMPARE(page.value("rows").toArray().size(), 3);
    QVERIFY(page.value("more").toBool());
    QCOMPARE(page.value("totals").toObject().value("plays").toDouble(), 6.0);
    QVERIFY(!store.report({d3, d4, "", "", ""}, 4).value("more").toBool());

    QList<qint64> plays, failures;
    QVERIFY(store.hourly({d3, d3, "", "", ""}, &plays, &failures));
    QCOMPARE(plays.size(), 24);
    QCOMPARE(plays[9], 2);
    QCOMPARE(plays[10], 3);
    QCOMPARE(failures[10], 1);
    // One shop's hours, and the hours of the items with a text.
    QVERIFY(store.hourly({d3, d4, "s1", "", ""}, &plays, &failures));
    // For s1 across both days, hour 9 gains the d4 9:05 play (3 in all). Hour 10 drops s2's play
    // (2 left).
    QCOMPARE(plays[9], 3);
    QCOMPARE(plays[10], 2);
    QVERIFY(store.hourly({d3, d4, "", "", "寻人"}, &plays, &failures));
    QCOMPARE(plays[9], 0);
    QCOMPARE(plays[10], 1);
    QCOMPARE(failures[10], 0);
    // Too many rows for an export: refused, nothing handed out.
    qint64 count = 0;
    int rows = 0;
    // The limit of 5 is below the 8 matching rows, so plays returns false and never calls the
    // callback, yet still sets count to the full 8.
    QVERIFY(!store.plays(
        {d3, d4, "", "", ""}, 5, [&](const QStringList &) { ++rows; }, &count));
    QCOMPARE(count, 8);
    QCOMPARE(rows, 0);
}

void HqStoreTest::failedWriteKeepsNothing()
{
    QFETCH(bool, postgres);
    ConsoleStore store;
    OPEN_OR_SKIP(store);
    const QDateTime t(QDate(2026, 3, 5), QTime(8, 0), QTimeZone(8 * 3600));
    QList<ShopMessage> batch;
    batch << message("s1", ChainMessages::history(record("第一条", t), "ok-1"));
    if (postgres) {
        // PostgreSQL refuses a NUL in a text: the batch fails half way.
        ShopMessage bad = message("s1", ChainMessages::history(record("x", t), "bad-1"));
        // The NUL is put in after the message has been read, so it reaches the database behind the
        // valid first record.
        bad.record.text = QStringLiteral("坏") + QChar(0) + QStringLiteral("字");
        batch << bad;
    } else {
        // A database with no room left.
        QSqlQuery q(store.database());
        QVERIFY(q.exec("PRAGMA page_count") && q.next());
        const qint64 pages = q.value(0).toLongLong();
        // Capping max_page_count at the current page count means any growth fails. The 200 records
        // of 300 characters each need new pages.
        QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
        for (int i = 0; i < 200; ++i)
            batch << message("s1", ChainMessages::history(record(QString(300, u'长'), t.addSecs(i)),
                                                          QStringLiteral("big-%1").arg(i)));
    }
    int added = 0;
    QVERIFY(!store.ingest(batch, &added));
    QVERIFY(!store.lastError().isEmpty());
    // No plays, no hourly counters and no shop rows remain, including those of the valid first
    // record, so a failed batch is rolled back whole.
    QCOMPARE(scalar(store, "SELECT COUNT(*) FROM plays"), 0);
    QCOMPARE(scalar(store, "SELECT COUNT(*) FROM play_hours"), 0);
    QCOMPARE(scalar(store, "SELECT COUNT(*) FROM shops"), 0);
    // Once there is room again, the same batch goes in whole.
    if (!postgres) {
        QSqlQuery q(store.database());
        QVERIFY(q.exec("PRAGMA max_page_count = 1073741823"));
        QVERIFY(store.ingest(batch, &added));
        // The same batch, with all its 201 messages, now goes in completely, so the failed attempt
        // left nothing behind to collide with.
        QCOMPARE(scalar(store, "SELECT COUNT(*) FROM plays"), batch.size());
    }
    if (!postgres) {
        // Another program holds the file: after the busy wait, an error, and
        // nothing of the batch; once it lets go, the batch goes in.
        const QString other = QStringLiteral("other-holder");
        {
            // A second connection under its own name opens the same file, and BEGIN EXCLUSIVE
            // keeps the store's connection from writing until the ROLLBACK.
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
            holder.setDatabaseName(store.database().databaseName());
            QVERIFY(holder.open());
            QSqlQuery lock(holder);
            QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
            const qint64 before = scalar(store, "SELECT COUNT(*) FROM plays");
            const QList<ShopMessage> more{
                message("s2", ChainMessages::history(record("锁住时", t), "locked-1"))};
            QVERIFY(!store.ingest(more, &added));
            QVERIFY2(store.lastError().contains("locked"), qPrintable(store.lastError()));
            QVERIFY(lock.exec("ROLLBACK"));
            QCOMPARE(scalar(store, "SELECT COUNT(*) FROM plays"), before);
            QVERIFY(store.ingest(more, &added));
            QCOMPARE(scalar(store, "SELECT COUNT(*) FROM plays"), before + 1);
            holder.close();
        }
        // The holder handle and its query are out of scope by now; Qt warns if a connection is
        // removed while still in use.
        QSqlDatabase::removeDatabase(other);
    }
    // A push whose sending fails keeps no push and no audit line.
    const qint64 id =
        store.recordPush("boss", "price", "*", "周末", QString(64, u'b'), "<x/>", [] { return false; });
    QCOMPARE(id, -1);
    QCOMPARE(scalar(store, "SELECT COUNT(*) FROM pushes"), 0);
    QCOMPARE(scalar(store, "SELECT COUNT(*) FROM audit"), 0);
    QVERIFY(store.recordPush("boss", "price", "*", "周末", QString(64, u'b'), "<x/>", [] { return true; }) >
            0);
    QCOMPARE(scalar(store, "SELECT COUNT(*) FROM audit"), 1);
}

void HqStoreTest::readsOnlyWellFormedMessages()
{
    // No database is opened here, so this test is not run per backend.
    const QDateTime t(QDate(2026, 3, 6), QTime(8, 0), QTimeZone(8 * 3600));
    const QByteArray good = ChainMessages::history(record("好", t), "g-1");
    QByteArray badTab = good;
    // Replacing the default tab text in the payload yields a tab the reader does not know.
    badTab.replace("文字", "音乐");
    const QString statusTopic = QStringLiteral("ostrevan/east/store/s1/status");
    struct Case
    {
        const char *name;
        QString topic;
        QByteArray payload;
        bool ok;
    };
    const Case cases[] = {
        {"history", historyTopic("s1"), good, true},
        {"hostile shop name kept as text", historyTopic("<img src=x onerror=alert(1)>"), good, true},
        {"status", statusTopic, R"({"online":true,"playing":["price"],"lastItem":"<b>x</b>"})", true},
        {"last will", statusTopic, R"({"online":false})", true},
        {"not JSON", historyTopic("s1"), "{{{", false},
        {"not an object", historyTopic("s1"), "[1,2]", false},
        {"unknown result", historyTopic("s1"), QByteArray(good).replace("完成", "好了"), false},
        {"unknown tab", historyTopic("s1"), badTab, false},
        {"id with spaces", historyTopic("s1"), ChainMessages::history(record("好", t), "a b"), false},
        {"text too long", historyTopic("s1"), ChainMessages::history(record(QString(3000, u'长'), t), "x"),
         false},
        {"too big", historyTopic("s1"), QByteArray(20000, ' ') + good, false},
        {"status without online", statusTopic, R"({"playing":[]})", false},
        {"unknown mode playing", statusTopic, R"({"online":true,"playing":["music"]})", false},
        {"applied not a digest", statusTopic, R"({"online":true,"applied":{"price":"zz"}})", false},
        {"other chain", "ostrevan/west/store/s1/history", good, false},
        {"plan topic", "ostrevan/east/all/plan/price", good, false},
    };
    for (const Case &c : cases) {
        QString why;
        // Every refusal must also fill in a reason. The "too big" case shows a size limit applies
        // even to valid JSON: it is only the good payload with 20000 spaces in front.
        const std::optional<ShopMessage> m = ShopIngest::read(kChain, c.topic, c.payload, 1, &why);
        QVERIFY2(m.has_value() == c.ok, c.name);
        QVERIFY2(c.ok || !why.isEmpty(), c.name);
    }
}

// Builds main() on QCoreApplication with no GUI. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(HqStoreTest)
#include "tst_hq_store.moc"
