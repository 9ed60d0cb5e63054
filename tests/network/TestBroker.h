#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real mosquitto for tests and benchmarks: started on 127.0.0.1 and a free
// port with a configuration of its own in a temporary folder, users in a
// password file made by mosquitto_passwd, and, for TLS, a test CA and a
// server certificate for localhost/127.0.0.1 made by openssl on the spot.
class TestBroker
{
public:
    static constexpr const char *kShopUser = "shop";
    static constexpr const char *kShopPassword = "Shop-Pw-7f3a9c";
    static constexpr const char *kOfficeUser = "office";
    static constexpr const char *kOfficePassword = "Office-Pw-2b8d1e";

    explicit TestBroker(bool tls = false);
    ~TestBroker();

    // Set before the first start(): the broker keeps its clients' sessions and
    // their queued messages across a stop and start, as a real deployment does.
    void setPersistent(bool persistent) { m_persistent = persistent; }

    // Starts the broker (on the same port again after a stop) and waits until
    // it takes connections; false with error() set otherwise.
    bool start();
    // Ends it the way an administrator's restart does (SIGTERM).
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    int port() const { return m_port; }
    // mqtt://127.0.0.1:<port>, or mqtts://localhost:<port> with TLS.
    QString url() const;
    QString caFile() const;
    // A CA that did not sign the broker's certificate.
    QString otherCaFile() const;
    QString dir() const { return m_dir.path(); }
    QString error() const { return m_error; }
    // What the broker logged.
    QString log() const;

private:
    bool prepare();
    bool run(const QString &program, const QStringList &arguments);

    const bool m_tls;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    bool m_prepared = false;
    bool m_persistent = false;
    QString m_error;
};
