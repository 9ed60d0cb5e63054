/*
 * Brings up a throwaway PostgreSQL cluster for tests. binDir() finds the newest installed server.
 * start() runs initdb and pg_ctl inside the temporary folder and records the port, after which
 * createDatabase() connects through QPSQL, makes a database and returns its url. Every external
 * command goes through run(), which switches to the nobody user when the process is root and keeps
 * the last failure in m_error. The destructor stops the server only if start() got all the way
 * through.
 */
#include "TestPostgres.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>

#include <pwd.h>
#include <unistd.h>

namespace {

int freePort()
{
    // Port 0 lets the system pick one; the probe closes on return, which frees the port for the
    // server.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool asRoot()
{
    return ::geteuid() == 0;
}

} // namespace

TestPostgres::TestPostgres() : m_bin(binDir()) {}

TestPostgres::~TestPostgres()
{
    if (m_started)
        run(m_bin + "/pg_ctl", {"-D", m_data, "-m", "immediate", "-w", "stop"}, 30000);
}

QString TestPostgres::binDir()
{
    const QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Sorted by numeric value, highest first, so "16" is tried before "9"; a non-numeric name
    // counts as 0.
    std::sort(versions.begin(), versions.end(),
              [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions) {
        const QString bin = lib.filePath(v + "/bin");
        if (QFile::exists(bin + "/initdb") && QFile::exists(bin + "/pg_ctl"))
            return bin;
    }
    return {};
}

bool TestPostgres::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    // Output and errors are merged, so a failure report shows both.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(m_dir.path());
    if (asRoot())
        p.start(QStringLiteral("runuser"), QStringList{"-u", "nobody", "--", program} + arguments);
    else
        p.start(program, arguments);
    // A timeout, a crash or a non-zero exit all count as failure; only the last 2000 characters of
    // output are kept.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error =
            QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAll()).right(2000));
        return false;
    }
    return true;
}

bool TestPostgres::start()
{
    if (m_bin.isEmpty()) {
        m_error = QStringLiteral("PostgreSQL is not installed (Debian package postgresql)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (asRoot()) {
        // The server refuses to run as root; its folder must be its user's.
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody ||
            ::chown(QFile::encodeName(m_dir.path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_error = QStringLiteral("cannot hand the cluster's folder to nobody");
            return false;
        }
    }
    m_data = m_dir.filePath("data");
    if (!run(m_bin + "/initdb",
             {"-D", m_data, "-U", "postgres", "--auth=trust", "-E", "UTF8", "--no-locale", "--no-sync"}))
        return false;
    m_port = freePort();
    if (m_port == 0) {
        m_error = QStringLiteral("no free port");
        return false;
    }
    // -k puts the Unix socket in the temporary folder. fsync, full-page writes and synchronous
    // commit are off, trading durability for speed.
    const QString options = QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -k %2 -c fsync=off"
                                           " -c full_page_writes=off -c synchronous_commit=off")
                                .arg(m_port)
                                .arg(m_dir.path());
    if (!run(m_bin + "/pg_ctl",
             {"-D", m_data, "-o", options, "-l", m_dir.filePath("server.log"), "-w", "-t", "60", "start"})) {
        QFile log(m_dir.filePath("server.log"));
        // The tail of server.log is appended, since run() captured only pg_ctl's own output.
        if (log.open(QIODevice::ReadOnly))
            m_error += QStringLiteral("\n") + QString::fromLocal8Bit(log.readAll()).right(2000);
        return false;
    }
    m_started = true;
    return true;
}

QString TestPostgres::createDatabase(const QString &name)
{
    // The connection name carries the port, so two instances in one process use separate Qt
    // connections.
    const QString connection = QStringLiteral("test-postgres-admin-%1").arg(m_port);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(m_port);
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            m_error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            // The name goes in as a double-quoted identifier, so its case is kept.
            ok = q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
            if (!ok)
                m_error = q.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!ok)
        return {};
    return QStringLiteral("postgresql://postgres@127.0.0.1:%1/%2").arg(m_port).arg(name);
}
