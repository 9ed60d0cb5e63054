#pragma once

#include <QString>

// The console's own settings, from the groups [console] and [database] of the
// head office's network.ini (the [mqtt] group is NetworkConfig's):
//   [console] Listen=127.0.0.1  Port=8080  CertFile=  KeyFile=
//   [database] Url=            (empty: SQLite in ostrevan-hq.db beside the ini;
//                               postgresql://user:password@host:port/name)
// A console that listens beyond this PC must use HTTPS: CertFile and KeyFile.
class ConsoleConfig
{
public:
    static ConsoleConfig read(const QString &iniPath);

    // Why the settings cannot be used; empty when they can.
    QString error() const { return m_error; }

    QString listen() const { return m_listen; }
    int port() const { return m_port; }
    QString certFile() const { return m_certFile; }
    QString keyFile() const { return m_keyFile; }
    bool tls() const { return !m_certFile.isEmpty(); }
    QString databaseUrl() const { return m_databaseUrl; }
    // The SQLite file used when no database Url is given.
    QString sqlitePath() const { return m_sqlitePath; }

private:
    QString m_error;
    QString m_listen = QStringLiteral("127.0.0.1");
    int m_port = 8080;
    QString m_certFile;
    QString m_keyFile;
    QString m_databaseUrl;
    QString m_sqlitePath;
};
