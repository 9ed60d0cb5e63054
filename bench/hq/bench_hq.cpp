// The head office's console under load, with what it reports against the
// figures it should reach:
//   ingest  N simulated shops (a history message every 10 s each, a status
//           every minute) into the real `ostrevan-hq serve` on SQLite: the
//           console's CPU, its peak memory, and whether a backlog grows;
//   page    the 门店 page for those N shops: /api/shops and, in headless
//           chromium, from sign-in to a filled table;
//   push    a price list pushed through the console's API until every one of
//           P shops (the real chain link, in this process) has applied it,
//           and until the console shows it applied;
//   report  a 30-day proof-of-play report over R rows on SQLite and on a
//           PostgreSQL started here.
//
// usage: bench_hq [--shops N] [--seconds S] [--push-shops P] [--rows R]
//                 [--skip ingest,page,push,report] [--no-postgres]
//        (2000 shops, 60 s, 2000 push shops, 10000000 rows by default)
#include "SimShop.h"
#include "TestBroker.h"
#include "TestHttp.h"
#include "TestPostgres.h"

#include "app/PushedList.h"
#include "common/AppPaths.h"
#include "console/ConsoleStore.h"
#include "log/Log.h"
#include "modes/price/PriceFile.h"
#include "network/ChainMessages.h"
#include "network/ChainShop.h"
#include "network/ChainSync.h"
#include "network/ChainTopics.h"
#include "network/MqttClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Debian's python3, which has python3-selenium, even where another python3
// comes first on the PATH.
QString debianPython()
{
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

const QString kChain = QStringLiteral("bench");
const QString kPassword = QStringLiteral("Bench-Office-Pw-1");

int freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QString shopName(int i)
{
    return QStringLiteral("shop%1").arg(i, 4, 10, QLatin1Char('0'));
}

// CPU seconds (user + system) and peak resident memory (kB) of a process.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

qint64 peakKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

template <typename F> qint64 waitFor(F done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < limitMs) {
        if (done())
            return t.elapsed();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return -1;
}

void figure(const QString &what, const QString &value, const QString &target)
{
    std::printf("%-58s %14s   (target %s)\n", qPrintable(what), qPrintable(value), qPrintable(target));
    std::fflush(stdout);
}

QString ms(qint64 v)
{
    return v < 0 ? QStringLiteral("not reached") : QStringLiteral("%1 ms").arg(v);
}

// The console run as a program, and a signed-in session of it.
struct Console
{
    QProcess process;
    int port = 0;
    QByteArray cookie, csrf;

    TestHttp::Response get(const QByteArray &path)
    {
        return TestHttp::send(port, "GET", path, {{"Cookie", cookie}});
    }
    TestHttp::Response post(const QByteArray &path, const QJsonObject &body)
    {
        return TestHttp::send(port, "POST", path,
                              {{"Cookie", cookie},
                               {"Origin", "http://127.0.0.1:" + QByteArray::number(port)},
                               {"X-CSRF-Token", csrf}},
                              QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    QJsonObject state() { return QJsonDocument::fromJson(get("/api/state").body).object(); }
};

bool startConsole(Console &console, const QString &dir, const QString &brokerUrl)
{
    console.port = freePort();
    const QString ini = dir + "/network.ini";
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QStringLiteral("[mqtt]\nUrl=%1\nUsername=%2\nPassword=%3\nChain=%4\n[console]\nPort=%5\n")
                .arg(brokerUrl, TestBroker::kOfficeUser, TestBroker::kOfficePassword, kChain)
                .arg(console.port)
                .toUtf8());
    f.close();
    QProcess add;
    add.start(QStringLiteral(OSTREVAN_HQ_PATH), {"--config", ini, "adduser", "bench", "--role", "admin"});
    add.write(kPassword.toUtf8() + "\n");
    add.closeWriteChannel();
    if (!add.waitForFinished(60000) || add.exitCode() != 0) {
        std::fprintf(stderr, "adduser failed: %s\n", add.readAllStandardError().constData());
        return false;
    }
    console.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.process.start(QStringLiteral(OSTREVAN_HQ_PATH), {"--config", ini, "serve"});
    QByteArray out;
    if (waitFor(
            [&] {
                out += console.process.readAllStandardOutput();
                return out.contains("console at");
            },
            30000) < 0)
        return false;
    const TestHttp::Response login =
        TestHttp::send(console.port, "POST", "/api/login",
                       {{"Origin", "http://127.0.0.1:" + QByteArray::number(console.port)}},
                       QJsonDocument(QJsonObject{{"user", "bench"}, {"password", kPassword}}).toJson());
    console.cookie = login.header("set-cookie").split(';').value(0);
    console.csrf = QJsonDocument::fromJson(login.body).object().value("csrf").toString().toLatin1();
    return login.status == 200;
}

// Many shops' messages sent by a few connections: what the console receives
// is what that many shops would send.
void ingest(Console &console, const QString &brokerUrl, int shops, int seconds)
{
    std::printf("\n== ingest: %d shops, a history message every 10 s and a status every 60 s each, %d s\n",
                shops, seconds);
    constexpr int kSenders = 20;
    std::vector<std::unique_ptr<MqttClient>> senders;
    for (int i = 0; i < kSenders; ++i) {
        senders.push_back(std::make_unique<MqttClient>(
            NetworkConfig::make(brokerUrl, TestBroker::kShopUser, TestBroker::kShopPassword, QString(),
                                kChain, QString(), false),
            QStringLiteral("bench-sender-%1").arg(i)));
        senders.back()->start();
    }
    for (auto &s : senders)
        s->waitUntilReady(20000);
    const qint64 pid = console.process.processId();
    std::vector<qint64> nextHistory(static_cast<size_t>(shops)), nextStatus(static_cast<size_t>(shops));
    for (int i = 0; i < shops; ++i) {
        nextHistory[size_t(i)] = qint64(i) * 10000 / shops;
        nextStatus[size_t(i)] = qint64(i) * 60000 / shops;
    }
    qint64 sent = 0, statuses = 0;
    const double cpu0 = cpuSeconds(pid);
    QElapsedTimer clock;
    clock.start();
    qint64 nextReport = 5000;
    const QStringList texts = {QStringLiteral("欢迎光临本店"), QStringLiteral("西瓜一斤一块九毛八"),
                               QStringLiteral("会员日全场九折"), QStringLiteral("请照看好随身物品")};
    while (clock.elapsed() < seconds * 1000LL) {
        const qint64 now = clock.elapsed();
        for (int i = 0; i < shops; ++i) {
            MqttClient *client = senders[size_t(i % kSenders)].get();
            if (nextStatus[size_t(i)] <= now) {
                ChainMessages::Status s;
                s.online = true;
                s.version = QStringLiteral("bench");
                s.playing = {"text"};
                s.lastItem = texts[i % texts.size()];
                s.time = QDateTime::currentDateTime();
                client->publish(ChainTopics::status(kChain, shopName(i)), ChainMessages::status(s), true);
                nextStatus[size_t(i)] += 60000;
                ++statuses;
            }
            if (nextHistory[size_t(i)] <= now) {
                PlayRecord r;
                r.start = QDateTime::currentDateTime();
                r.durationMs = 2500;
                r.tab = QStringLiteral("文字");
                r.text = texts[int(sent % texts.size())];
                r.voice = QStringLiteral("zh-CN-local");
                client->publish(ChainTopics::history(kChain, shopName(i)),
                                ChainMessages::history(r, QUuid::createUuid().toString(QUuid::WithoutBraces)),
                                false);
                nextHistory[size_t(i)] += 10000;
                ++sent;
            }
        }
        if (now >= nextReport) {
            const QJsonObject in = console.state().value("ingest").toObject();
            std::printf("  %3lld s: sent %lld items + %lld statuses, stored %lld, waiting in the console %d, "
                        "rss %lld MB\n",
                        (long long)(now / 1000), (long long)sent, (long long)statuses,
                        (long long)in.value("stored").toDouble(), in.value("pending").toInt(),
                        (long long)(peakKb(pid) / 1024));
            std::fflush(stdout);
            nextReport += 5000;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const double cpu = cpuSeconds(pid) - cpu0;
    const double wall = double(clock.elapsed()) / 1000.0;
    QElapsedTimer tail;
    tail.start();
    const qint64 caughtUp = waitFor(
        [&] {
            wait(100);
            return qint64(console.state().value("ingest").toObject().value("stored").toDouble()) >= sent;
        },
        60000);
    const QJsonObject in = console.state().value("ingest").toObject();
    figure(QStringLiteral("messages per second received"),
           QString::number(double(sent + statuses) / wall, 'f', 0), "-");
    figure(QStringLiteral("console CPU while ingesting"),
           QStringLiteral("%1 cores").arg(cpu / wall, 0, 'f', 3), "<= 1 core");
    figure(QStringLiteral("console peak memory (VmHWM)"), QStringLiteral("%1 MB").arg(peakKb(pid) / 1024),
           "<= 300 MB");
    figure(QStringLiteral("all items stored, after the last was sent"), ms(caughtUp), "no growing backlog");
    figure(QStringLiteral("items stored / sent"),
           QStringLiteral("%1/%2").arg(qint64(in.value("stored").toDouble())).arg(sent), "each once");
    for (auto &s : senders)
        s->stop();
}

void page(Console &console, int shops, const QString &dir)
{
    std::printf("\n== the 门店 page\n");
    std::vector<qint64> times;
    qint64 bytes = 0, rows = 0;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        const TestHttp::Response r = console.get("/api/shops");
        times.push_back(t.elapsed());
        bytes = r.body.size();
        rows = QJsonDocument::fromJson(r.body).object().value("shops").toArray().size();
    }
    std::sort(times.begin(), times.end());
    figure(QStringLiteral("/api/shops, %1 shops, %2 kB (median of 7)").arg(rows).arg(bytes / 1024),
           ms(times[3]), "-");
    if (!QFile::exists("/usr/bin/chromium") || !QFile::exists("/usr/bin/chromedriver")) {
        std::printf("  chromium is not installed: no page figure\n");
        return;
    }
    QProcess p;
    p.start(debianPython(),
            {QStringLiteral(OSTREVAN_HQ_PAGE_SCRIPT),
             QStringLiteral("http://127.0.0.1:%1/").arg(console.port), "bench", kPassword, dir, "5"});
    waitFor([&] { return p.state() == QProcess::NotRunning; }, 180000);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    std::vector<int> pageMs, reloadMs, navigationMs;
    for (const QString &line : lines) {
        const QStringList w = line.split(' ');
        if (w.value(0) == "ready")
            pageMs.push_back(w.value(1).toInt());
        if (w.value(0) == "reload") {
            reloadMs.push_back(w.value(1).toInt());
            pageMs.push_back(w.value(3).toInt());
            navigationMs.push_back(w.value(5).toInt());
        }
    }
    if (pageMs.empty()) {
        std::printf("  page_ready.py failed: %s\n", p.readAllStandardError().constData());
        return;
    }
    std::sort(pageMs.begin(), pageMs.end());
    std::sort(reloadMs.begin(), reloadMs.end());
    (void)shops;
    figure(QStringLiteral("门店 page: fetch + table of %1 shops (median of %2)").arg(rows).arg(pageMs.size()),
           ms(pageMs[pageMs.size() / 2]), "<= 300 ms");
    if (!reloadMs.empty()) {
        std::sort(navigationMs.begin(), navigationMs.end());
        figure(QStringLiteral("门店 page: reload, navigation start to table (median of %1)")
                   .arg(navigationMs.size()),
               ms(navigationMs[navigationMs.size() / 2]), "-");
        figure(QStringLiteral("门店 page: reload as the driver sees it (median of %1)").arg(reloadMs.size()),
               ms(reloadMs[reloadMs.size() / 2]), "-");
    }
}

class TimedShop : public ChainShop
{
public:
    QString applyList(Mode mode, const QByteArray &list) override
    {
        const QString why = PushedList::check(mode, list);
        if (why.isEmpty())
            applied = true;
        return why;
    }
    void announce(const QString &, int) override {}
    State state() const override { return {}; }
    bool applied = false;
};

void push(Console &console, const QString &brokerUrl, int count)
{
    std::printf("\n== push: %d shops on the real chain link\n", count);
    std::vector<std::unique_ptr<TimedShop>> shops;
    std::vector<std::unique_ptr<ChainSync>> syncs;
    for (int i = 0; i < count; ++i) {
        shops.push_back(std::make_unique<TimedShop>());
        syncs.push_back(std::make_unique<ChainSync>(NetworkConfig::make(brokerUrl, TestBroker::kShopUser,
                                                                        TestBroker::kShopPassword, QString(),
                                                                        kChain, shopName(i)),
                                                    shops.back().get(), QString()));
        syncs.back()->start();
    }
    const qint64 connected = waitFor(
        [&] { return std::all_of(syncs.begin(), syncs.end(), [](auto &s) { return s->isOnline(); }); },
        120000);
    const auto online = std::count_if(syncs.begin(), syncs.end(), [](auto &s) { return s->isOnline(); });
    figure(QStringLiteral("all %1 shops connected").arg(count), ms(connected),
           QStringLiteral("- ; %1 connected").arg(online));
    wait(2000); // their subscriptions and statuses settle
    QList<PriceRecord> rows;
    for (int i = 0; i < 100; ++i)
        rows << PriceRecord::goods(QStringLiteral("商品%1").arg(i), QStringLiteral("%1.98").arg(i),
                                   QStringLiteral("一斤"));
    const QByteArray list = PriceFile::serialize(rows, true);
    QElapsedTimer t;
    t.start();
    const TestHttp::Response r = console.post(
        "/api/push", {{"mode", "price"}, {"name", "周末报价"}, {"list", QString::fromUtf8(list)}});
    const qint64 answered = t.elapsed();
    if (r.status != 200) {
        std::printf("  push refused: %d %s\n", r.status, r.body.constData());
        return;
    }
    // The shops that could connect, when not all could.
    const qint64 connectedApplied = waitFor(
        [&] {
            for (size_t i = 0; i < syncs.size(); ++i)
                if (syncs[i]->isOnline() && !shops[i]->applied)
                    return false;
            return true;
        },
        60000);
    if (connectedApplied >= 0 && online < count)
        figure(QStringLiteral("applied by the %1 shops connected").arg(online), ms(t.elapsed()), "-");
    const qint64 applied = waitFor(
        [&] { return std::all_of(shops.begin(), shops.end(), [](auto &s) { return s->applied; }); }, 5000);
    const qint64 appliedAt = applied < 0 ? -1 : t.elapsed();
    if (applied < 0) {
        const auto some = std::count_if(shops.begin(), shops.end(), [](auto &s) { return s->applied; });
        std::printf("  only %lld of %d shops applied it\n", (long long)some, count);
    }
    const qint64 shown = waitFor(
        [&] {
            wait(100);
            const QJsonObject last = QJsonDocument::fromJson(console.get("/api/pushes").body)
                                         .object()
                                         .value("pushes")
                                         .toArray()
                                         .at(0)
                                         .toObject();
            return last.value("applied").toInt() >= count;
        },
        60000);
    figure(QStringLiteral("push answered by the console"), ms(answered), "-");
    figure(QStringLiteral("price list (%1 bytes) applied by all %2").arg(list.size()).arg(count),
           ms(appliedAt), "<= 3000 ms");
    figure(QStringLiteral("the console shows it applied by all"), ms(shown < 0 ? -1 : t.elapsed()), "-");
    for (auto &s : syncs)
        s->stop();
}

bool seed(ConsoleStore &store, qint64 rows, int shops)
{
    QSqlQuery q(store.database());
    const bool pg = store.isPostgres();
    const QString R = QString::number(rows), S = QString::number(shops);
    // The seed follows a chain's day: every shop plays 15 texts in turn
    // between 8 and 22 o'clock, every tenth item an announcement, a few
    // failures and stand-ins among them.
    const QString columns = QStringLiteral("INSERT INTO plays (shop, msg_id, start_ms, start_local, day, "
                                           "hour, tab, text, voice, result, stand_in,"
                                           " reason, duration_ms, received_ms) ");
    const QString common =
        QStringLiteral("CASE WHEN i % 10 = 0 THEN '插播' ELSE '文字' END, 'text ' || ((i / ") + S +
        QStringLiteral(
            ") % 15), 'v',"
            " CASE WHEN i % 97 = 0 THEN 2 ELSE 0 END, CASE WHEN i % 89 = 0 AND i % 97 <> 0 THEN 1 ELSE 0 END,"
            " '', 2000, 0");
    QString sql;
    if (pg) {
        sql = columns + QStringLiteral("SELECT 'shop' || lpad((i % ") + S +
              QStringLiteral(")::text, 4, '0'), 'seed-' || i, 0, '',"
                             " to_char(DATE '2026-01-01' + (i * 30 / ") +
              R + QStringLiteral(")::int, 'YYYY-MM-DD'), ((i / ") + S + QStringLiteral(") % 14 + 8)::int, ") +
              common + QStringLiteral(" FROM generate_series(0::bigint, ") + R + QStringLiteral(" - 1) AS i");
    } else {
        sql =
            QStringLiteral("WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i < ") +
            R + QStringLiteral(" - 1) ") + columns + QStringLiteral("SELECT printf('shop%04d', i % ") + S +
            QStringLiteral("), 'seed-' || i, 0, '', date('2026-01-01', '+' || (i * 30 / ") + R +
            QStringLiteral(") || ' days'), (i / ") + S + QStringLiteral(") % 14 + 8, ") + common +
            QStringLiteral(" FROM seq");
    }
    if (!pg) {
        // Seeding only: no waiting for the disk, a large cache.
        q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        q.exec(QStringLiteral("PRAGMA cache_size=-2000000"));
    }
    const QStringList statements = {
        sql,
        "INSERT INTO play_days SELECT day, shop, tab, text, SUM(CASE WHEN result = 0 THEN 1 ELSE 0 END),"
        " SUM(stand_in), SUM(CASE WHEN result = 1 THEN 1 ELSE 0 END), SUM(CASE WHEN result = 2 THEN 1 ELSE 0 "
        "END)"
        " FROM plays GROUP BY day, shop, tab, text",
        "INSERT INTO play_hours SELECT shop, day, hour, tab, SUM(CASE WHEN result = 0 THEN 1 ELSE 0 END),"
        " SUM(CASE WHEN result = 2 THEN 1 ELSE 0 END) FROM plays GROUP BY shop, day, hour, tab",
        "INSERT INTO chain_hours SELECT day, hour, tab, SUM(CASE WHEN result = 0 THEN 1 ELSE 0 END),"
        " SUM(CASE WHEN result = 2 THEN 1 ELSE 0 END) FROM plays GROUP BY day, hour, tab",
        "INSERT INTO shop_days SELECT day, shop, SUM(CASE WHEN result = 0 THEN 1 ELSE 0 END), SUM(stand_in),"
        " SUM(CASE WHEN result = 1 THEN 1 ELSE 0 END), SUM(CASE WHEN result = 2 THEN 1 ELSE 0 END)"
        " FROM plays GROUP BY day, shop",
        "ANALYZE",
    };
    for (const QString &s : statements) {
        if (!q.exec(s)) {
            std::printf("  seeding failed: %s\n  %s\n", qPrintable(q.lastError().text()),
                        qPrintable(s.left(300)));
            return false;
        }
    }
    if (!pg) {
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        q.exec(QStringLiteral("PRAGMA cache_size=-2000"));
    }
    return true;
}

template <typename F> qint64 median3(F f)
{
    std::vector<qint64> t;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer e;
        e.start();
        f();
        t.push_back(e.elapsed());
    }
    std::sort(t.begin(), t.end());
    return t[1];
}

void report(const QString &url, const QString &label, qint64 rows, int shops)
{
    std::printf("\n== report on %s, %lld rows, %d shops, 30 days\n", qPrintable(label), (long long)rows,
                shops);
    ConsoleStore store;
    QString why;
    if (!store.open(url, QString(), &why)) {
        std::printf("  cannot open: %s\n", qPrintable(why));
        return;
    }
    QElapsedTimer t;
    t.start();
    if (!seed(store, rows, shops))
        return;
    figure(QStringLiteral("seeding (not a target)"), ms(t.elapsed()), "-");
    const ConsoleStore::Filter all{QDate(2026, 1, 1), QDate(2026, 1, 30), "", "", ""};
    const ConsoleStore::Filter one{QDate(2026, 1, 1), QDate(2026, 1, 30), "shop0042", "", ""};
    const ConsoleStore::Filter text{QDate(2026, 1, 1), QDate(2026, 1, 30), "", "插播", "text 7"};
    QJsonObject r;
    const qint64 reportAll = median3([&] { r = store.report(all, 2000); });
    if (r.contains("error"))
        std::printf("  the report failed: %s\n", qPrintable(r.value("error").toString()));
    const double plays = r.value("totals").toObject().value("plays").toDouble();
    const double failures = r.value("totals").toObject().value("failures").toDouble();
    figure(QStringLiteral("report, all shops (%1%2 groups, %3 plays, %4 failures)")
               .arg(r.value("groups").toDouble())
               .arg(r.value("more").toBool() ? "+" : "")
               .arg(plays)
               .arg(failures),
           ms(reportAll), "<= 1000 ms");
    QList<qint64> p, f;
    figure(QStringLiteral("chart, all shops"), ms(median3([&] { store.hourly(all, &p, &f); })), "<= 1000 ms");
    figure(QStringLiteral("report + chart, one shop"), ms(median3([&] {
               store.report(one, 2000);
               store.hourly(one, &p, &f);
           })),
           "<= 1000 ms");
    figure(QStringLiteral("report + chart, one tab and a text, all shops"), ms(median3([&] {
               store.report(text, 2000);
               store.hourly(text, &p, &f);
           })),
           "-");
    qint64 count = 0, lines = 0;
    const ConsoleStore::Filter shopDay{QDate(2026, 1, 15), QDate(2026, 1, 15), "shop0042", "", ""};
    figure(QStringLiteral("each play of one shop and day (CSV rows)"), ms(median3([&] {
               store.plays(
                   shopDay, 1000000, [&](const QStringList &) { ++lines; }, &count);
           })),
           "-");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int shops = 2000, seconds = 60, pushShops = 2000;
    qint64 rows = 10000000;
    QStringList skip;
    bool postgres = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const QString v = args.value(i + 1);
        if (a == "--shops")
            shops = v.toInt(), ++i;
        else if (a == "--seconds")
            seconds = v.toInt(), ++i;
        else if (a == "--push-shops")
            pushShops = v.toInt(), ++i;
        else if (a == "--rows")
            rows = v.toLongLong(), ++i;
        else if (a == "--skip")
            skip = v.split(','), ++i;
        else if (a == "--no-postgres")
            postgres = false;
    }
    QTemporaryDir data;
    AppPaths::setDataDir(data.path());
    SetLogFilePath(data.filePath("bench.log"));

    TestBroker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "bench_hq: %s\n", qPrintable(broker.error()));
        return 1;
    }
    std::printf("bench_hq on mosquitto at %s, %d cores\n", qPrintable(broker.url()),
                int(::sysconf(_SC_NPROCESSORS_ONLN)));
    if (!skip.contains("ingest") || !skip.contains("page") || !skip.contains("push")) {
        Console console;
        if (!startConsole(console, data.path(), broker.url())) {
            std::fprintf(stderr, "bench_hq: the console did not start\n");
            return 1;
        }
        if (!skip.contains("ingest"))
            ingest(console, broker.url(), shops, seconds);
        if (!skip.contains("page"))
            page(console, shops, data.path());
        if (!skip.contains("push"))
            push(console, broker.url(), pushShops);
        console.process.terminate();
        console.process.waitForFinished(20000);
    }
    if (!skip.contains("report")) {
        report(QStringLiteral("sqlite:") + data.filePath("report.db"), QStringLiteral("SQLite"), rows, shops);
        if (postgres) {
            TestPostgres pg;
            if (!pg.start()) {
                std::printf("\nno PostgreSQL: %s\n", qPrintable(pg.error()));
            } else {
                const QString url = pg.createDatabase("report");
                report(url, QStringLiteral("PostgreSQL"), rows, shops);
            }
        }
    }
    return 0;
}
