#pragma once

#include <QString>
#include <QTemporaryDir>

// A real PostgreSQL for tests and benchmarks: Debian's server, a cluster made
// by initdb in a temporary folder, started by pg_ctl on 127.0.0.1 and a free
// port (no Unix socket outside that folder), trusted from loopback only, and
// stopped again at the end. Run as root, the cluster belongs to "nobody".
class TestPostgres
{
public:
    TestPostgres();
    ~TestPostgres();

    // Where Debian's server is; empty when the package is not installed.
    static QString binDir();

    bool start();
    QString error() const { return m_error; }
    // A new, empty database; its postgresql:// url, or empty with error() set.
    QString createDatabase(const QString &name);
    int port() const { return m_port; }

private:
    bool run(const QString &program, const QStringList &arguments, int timeoutMs = 120000);

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_data;
    int m_port = 0;
    bool m_started = false;
    QString m_error;
};
