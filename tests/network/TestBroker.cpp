/*
 * Builds a throwaway mosquitto setup in the object's temporary folder and runs it as a child
 * process for tests. prepare() does its work once per object: it fills a password file through
 * mosquitto_passwd, with TLS makes two self-signed CAs and a server certificate signed by the
 * first through openssl, picks a free loopback port and writes mosquitto.conf. m_prepared then
 * turns later calls into no-ops, so a restart reuses the same port, certificates and files.
 * start() calls prepare(), launches mosquitto on that config and polls the port until it takes a
 * TCP connection; stop() sends SIGTERM and kills after a timeout. Each failing step puts a message
 * in m_error and returns false.
 */
#include "TestBroker.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace {

// Looks on PATH first, then in /usr/sbin and /sbin, so a program installed only there is still
// found; an empty result means it is in neither place.
QString findProgram(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// Gets a free loopback port by listening on port 0 and reading the port the system assigned; the
// probe server closes when it leaves scope, which frees the port for mosquitto. A return of 0
// means listening failed, and prepare() treats that as an error.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// True only if the file opened, was truncated and every byte was written; an empty text gives an
// empty file and true.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

TestBroker::TestBroker(bool tls) : m_tls(tls) {}

// Ends a broker that is still running so no mosquitto outlives the test; stop() returns at once
// when none runs.
TestBroker::~TestBroker()
{
    stop();
}

// Runs a helper to completion with the temporary folder as its working directory, so relative
// output names such as ca.key land there. A 30 s timeout, a crash or a nonzero exit code all count
// as failure, and the helper's stderr goes into m_error.
bool TestBroker::run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setWorkingDirectory(m_dir.path());
    p.start(program, arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

bool TestBroker::prepare()
{
    // Work is done once per object: a start() after stop() reuses the same port, password file,
    // certificates and config.
    if (m_prepared)
        return true;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString mosquitto = findProgram(QStringLiteral("mosquitto"));
    const QString passwd = findProgram(QStringLiteral("mosquitto_passwd"));
    if (mosquitto.isEmpty() || passwd.isEmpty()) {
        m_error = QStringLiteral("mosquitto is not installed");
        return false;
    }
    const QString passwords = m_dir.filePath(QStringLiteral("passwd"));
    // The password file is created empty first so both mosquitto_passwd runs (-b, password on the
    // command line) add their user to the same file.
    if (!writeText(passwords, QByteArray()) ||
        !run(passwd, {QStringLiteral("-b"), passwords, kShopUser, kShopPassword}) ||
        !run(passwd, {QStringLiteral("-b"), passwords, kOfficeUser, kOfficePassword}))
        return false;
    QFile::setPermissions(passwords, QFile::ReadOwner | QFile::WriteOwner);

    if (m_tls) {
        const QString openssl = findProgram(QStringLiteral("openssl"));
        if (openssl.isEmpty()) {
            m_error = QStringLiteral("openssl is not installed");
            return false;
        }
        // Options shared by every openssl req: a fresh P-256 key per certificate, written
        // unencrypted (-nodes) so mosquitto can load it without a passphrase.
        const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        // Subject alternative names for the server certificate cover both localhost and 127.0.0.1.
        if (!writeText(m_dir.filePath("server.ext"), "subjectAltName=DNS:localhost,IP:127.0.0.1\n"))
            return false;
        // Two self-signed CAs valid for two days; only ca signs the server certificate, and
        // other-ca is there for otherCaFile(), a CA that did not sign it.
        for (const char *ca : {"ca", "other-ca"}) {
            const QString name = QString::fromLatin1(ca);
            if (!run(openssl, QStringList{"req", "-x509"} + ec +
                                  QStringList{"-keyout", name + ".key", "-out", name + ".crt", "-days", "2",
                                              "-subj", "/CN=Ostrevan test " + name}))
                return false;
        }
        // A key and signing request for CN=localhost, then signed by ca with the extension file;
        // -CAcreateserial writes a serial file beside ca.crt.
        if (!run(openssl,
                 QStringList{"req"} + ec +
                     QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"}) ||
            !run(openssl, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                           "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "server.ext"}))
            return false;
    }

    // The port is picked once and kept in m_port, so url() and every restart use the same number.
    m_port = freePort();
    if (m_port == 0) {
        m_error = QStringLiteral("no free port");
        return false;
    }
    // Anonymous clients are refused, so only the users in the password file connect. Persistence
    // is on only if setPersistent(true) was called before this first prepare(), with the database
    // in the temporary folder. Every log type goes to mosquitto.log, which log() reads back.
    QByteArray conf = "per_listener_settings false\n"
                      "allow_anonymous false\n"
                      "persistence " +
                      QByteArray(m_persistent ? "true\npersistence_location " + m_dir.path().toUtf8() + "/\n"
                                              : QByteArray("false\n")) +
                      "password_file " + passwords.toUtf8() +
                      "\n"
                      "log_dest file " +
                      m_dir.filePath("mosquitto.log").toUtf8() +
                      "\n"
                      "log_type all\n";
    // Started as root, mosquitto would drop to its own user, which cannot
    // read the files in this folder.
    if (::geteuid() == 0)
        conf += "user root\n";
    // The listener binds to the loopback address only.
    conf += "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
    // With TLS the same listener takes the generated CA, certificate and key; without it the
    // listener speaks plain MQTT.
    if (m_tls) {
        conf += "cafile " + m_dir.filePath("ca.crt").toUtf8() + "\ncertfile " +
                m_dir.filePath("server.crt").toUtf8() + "\nkeyfile " + m_dir.filePath("server.key").toUtf8() +
                "\n";
    }
    if (!writeText(m_dir.filePath("mosquitto.conf"), conf))
        return false;
    // Set only once every file is written, so a prepare() that failed is redone in full on the
    // next start().
    m_prepared = true;
    return true;
}

bool TestBroker::start()
{
    // Already running: the existing process keeps its port and nothing restarts.
    if (isRunning())
        return true;
    if (!prepare())
        return false;
    // mosquitto's stdout and stderr share one channel; its real log goes to the file named in the
    // config.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(findProgram(QStringLiteral("mosquitto")), {"-c", m_dir.filePath("mosquitto.conf")});
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("mosquitto does not start");
        return false;
    }
    // Polls for up to 10 s. Each round tries a TCP connection for at most 200 ms, stops early if
    // mosquitto has exited, and otherwise pauses 20 ms before the next try.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (probe.waitForConnected(200))
            return true;
        if (m_process.state() != QProcess::Running)
            break;
        QThread::msleep(20);
    }
    // The error carries the broker's log to show why it did not listen, and stop() ends a process
    // that started but never listened.
    m_error = QStringLiteral("mosquitto does not listen on %1: %2").arg(m_port).arg(log());
    stop();
    return false;
}

// SIGTERM first, with up to 10 s for mosquitto to exit on its own; only then SIGKILL and a further
// 5 s wait. Without a running process it returns at once.
void TestBroker::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// With TLS the host is localhost, a name the server certificate carries; plain MQTT uses the
// numeric loopback address the listener binds.
QString TestBroker::url() const
{
    return m_tls ? QStringLiteral("mqtts://localhost:%1").arg(m_port)
                 : QStringLiteral("mqtt://127.0.0.1:%1").arg(m_port);
}

// Names the file only; it exists once a prepare() with TLS has run.
QString TestBroker::caFile() const
{
    return m_dir.filePath(QStringLiteral("ca.crt"));
}

QString TestBroker::otherCaFile() const
{
    return m_dir.filePath(QStringLiteral("other-ca.crt"));
}

// Reads the whole log as it stands at that moment, or an empty string when the file cannot be
// opened, as before the broker's first run.
QString TestBroker::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
