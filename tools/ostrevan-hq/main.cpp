// ostrevan-hq: the head office's tool for the shops of a chain. It pushes a
// mode's list to all shops or one, has an announcement spoken in them now,
// and lists the shops' status, through the chain's MQTT broker.
#include "HqCommand.h"
#include "StatusTable.h"
#include "console/ConsoleConfig.h"
#include "console/ConsoleServer.h"
#include "console/ConsoleStore.h"
#include "console/PasswordHash.h"
#include "console/ShopIngest.h"

#include "app/PushedList.h"
#include "network/ChainMessages.h"
#include "network/ChainTopics.h"
#include "network/MqttClient.h"
#include "network/NetworkConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

enum Exit { Ok = 0, Usage = 1, Config = 2, Broker = 3, Refused = 4 };
constexpr int kWaitMs = 15000;

void print(FILE *to, const QString &text)
{
    std::fputs(text.toUtf8().constData(), to);
    std::fflush(to);
}

int fail(int code, const QString &text)
{
    // The reason may quote a file's or a shop's text.
    print(stderr, QStringLiteral("ostrevan-hq: %1\n").arg(StatusTable::printable(text)));
    return code;
}

// Reads up to `limit` bytes; one byte beyond the caller's limit is enough to
// tell a file that is too large, whatever it is (/dev/zero, a pipe).
QByteArray readAtMost(QFile &file, qint64 limit)
{
    QByteArray bytes;
    while (bytes.size() < limit) {
        const QByteArray more = file.read(limit - bytes.size());
        if (more.isEmpty())
            break;
        bytes += more;
    }
    return bytes;
}

int connect(MqttClient &client)
{
    client.start();
    if (!client.waitUntilReady(kWaitMs)) {
        const QString why = client.lastError();
        client.stop();
        return fail(Broker,
                    QStringLiteral("cannot reach the broker: %1").arg(why.isEmpty() ? "no answer" : why));
    }
    return Ok;
}

int publish(const NetworkConfig &config, const QString &topic, const QByteArray &payload, bool retain)
{
    MqttClient client(config, QStringLiteral("ostrevan-hq-%1").arg(QCoreApplication::applicationPid()));
    if (const int rc = connect(client))
        return rc;
    const bool sent = client.publishAndWait(topic, payload, retain, kWaitMs);
    client.stop();
    if (!sent)
        return fail(Broker, QStringLiteral(
                                "the broker did not take the message (is this user allowed to send to %1?)")
                                .arg(topic));
    return Ok;
}

int status(const NetworkConfig &config)
{
    MqttClient client(config, QStringLiteral("ostrevan-hq-%1").arg(QCoreApplication::applicationPid()));
    client.setSubscriptions({ChainTopics::allStatuses(config.chain())});
    QMap<QString, ChainMessages::Status> statuses;
    QElapsedTimer quiet;
    QObject::connect(&client, &MqttClient::messageReceived, &client,
                     [&](const QString &topic, const QByteArray &payload) {
                         const ChainTopics::Topic t = ChainTopics::parse(config.chain(), topic);
                         const std::optional<ChainMessages::Status> s = ChainMessages::readStatus(payload);
                         if (t.kind == ChainTopics::Topic::Kind::Status && s)
                             statuses[t.store] = *s;
                         quiet.restart();
                     });
    if (const int rc = connect(client))
        return rc;
    // The broker hands over the retained statuses right after the
    // subscription; they are all there once it has been quiet for a moment.
    quiet.start();
    QElapsedTimer total;
    total.start();
    while (quiet.elapsed() < 500 && total.elapsed() < kWaitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    client.stop();
    if (statuses.isEmpty()) {
        print(stdout, QStringLiteral("no shop of chain %1 has reported yet\n").arg(config.chain()));
        return Ok;
    }
    print(stdout, StatusTable::format(statuses, QDateTime::currentDateTime()));
    return Ok;
}

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

bool openStore(ConsoleStore &store, const QString &configPath, ConsoleConfig *console, int *rc)
{
    *console = ConsoleConfig::read(configPath);
    if (!console->error().isEmpty()) {
        *rc = fail(Config, QStringLiteral("%1: %2").arg(configPath, console->error()));
        return false;
    }
    QString why;
    if (!store.open(console->databaseUrl(), console->sqlitePath(), &why)) {
        *rc = fail(Config, why);
        return false;
    }
    return true;
}

QString readPassword(const QString &prompt)
{
    const bool tty = ::isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
        print(stderr, prompt);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        print(stderr, QStringLiteral("\n"));
    }
    QString password = QString::fromStdString(line);
    if (password.endsWith(u'\r'))
        password.chop(1);
    return password;
}

int addUser(const HqCommand &command, const QString &configPath)
{
    ConsoleStore store;
    ConsoleConfig console;
    int rc = Ok;
    if (!openStore(store, configPath, &console, &rc))
        return rc;
    const QString password = readPassword(QStringLiteral("password for %1: ").arg(command.user));
    if (password.size() < PasswordHash::kMinLength)
        return fail(
            Refused,
            QStringLiteral("the password needs at least %1 characters").arg(PasswordHash::kMinLength));
    if (::isatty(STDIN_FILENO) && readPassword(QStringLiteral("again: ")) != password)
        return fail(Refused, QStringLiteral("the two passwords differ"));
    const QString hash = PasswordHash::hash(password);
    if (hash.isEmpty())
        return fail(Refused, QStringLiteral("cannot hash the password (libsodium)"));
    QString why;
    if (!store.addUser({command.user, hash, command.role}, &why))
        return fail(Refused, why);
    print(stdout, QStringLiteral("user %1 (%2) added\n").arg(command.user, command.role));
    return Ok;
}

int serve(const NetworkConfig &config, const QString &configPath)
{
    ConsoleStore store;
    ConsoleConfig console;
    int rc = Ok;
    if (!openStore(store, configPath, &console, &rc))
        return rc;
    if (store.userCount() == 0)
        return fail(Config, QStringLiteral("the console has no user yet; add the first administrator with\n"
                                           "  ostrevan-hq --config %1 adduser NAME --role admin")
                                .arg(configPath));
    ShopIngest ingest(config, &store);
    ConsoleServer server(&store, &ingest, config.chain(), console.tls());
    if (console.tls()) {
        QFile certFile(console.certFile()), keyFile(console.keyFile());
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return fail(Config, QStringLiteral("cannot read [console] CertFile or KeyFile"));
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        const QByteArray keyBytes = keyFile.readAll();
        QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
        if (chain.isEmpty() || key.isNull())
            return fail(Config,
                        QStringLiteral("[console] CertFile or KeyFile is not a PEM certificate or key"));
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificateChain(chain);
        ssl.setPrivateKey(key);
        server.sslSetup(ssl);
    }
    const QHostAddress address(console.listen() == QLatin1String("localhost") ? QStringLiteral("127.0.0.1")
                                                                              : console.listen());
    const quint16 port = server.listen(address, quint16(console.port()));
    if (port == 0)
        return fail(Config,
                    QStringLiteral("cannot listen on %1:%2").arg(console.listen()).arg(console.port()));
    ingest.start();
    print(stdout, QStringLiteral("console at %1://%2:%3/ (%4, chain %5)\n")
                      .arg(console.tls() ? "https" : "http", address.toString())
                      .arg(port)
                      .arg(store.isPostgres() ? "PostgreSQL" : "SQLite", config.chain()));
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, [] {
        if (g_stop)
            QCoreApplication::quit();
    });
    stopCheck.start(100);
    const int code = QCoreApplication::exec();
    ingest.stop();
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    const HqCommand command = HqCommand::parse(arguments);
    if (command.kind == HqCommand::Kind::Help && command.error.isEmpty()) {
        print(stdout, HqCommand::usage());
        return Ok;
    }
    if (!command.error.isEmpty()) {
        print(stderr, QStringLiteral("ostrevan-hq: %1\n").arg(command.error) + HqCommand::usage());
        return Usage;
    }

    const QString configPath = command.configPath();
    if (command.kind == HqCommand::Kind::AddUser)
        return addUser(command, configPath);
    const NetworkConfig config = NetworkConfig::read(configPath, false);
    if (config.state() == NetworkConfig::State::Off)
        return fail(Config, QStringLiteral("no broker set in %1 ([mqtt] Url=mqtts://...)").arg(configPath));
    if (config.state() == NetworkConfig::State::Invalid)
        return fail(Config, QStringLiteral("%1: %2").arg(configPath, config.error()));

    const QString chain = config.chain();
    switch (command.kind) {
    case HqCommand::Kind::Push: {
        QFile file(command.file);
        if (!file.open(QIODevice::ReadOnly))
            return fail(Usage, QStringLiteral("cannot read %1").arg(command.file));
        const QByteArray list = readAtMost(file, PushedList::kMaxBytes + 1);
        // The shops would refuse it; better to say so here.
        const QString why = PushedList::check(command.mode, list);
        if (!why.isEmpty()) {
            return fail(Refused, QStringLiteral("%1 is not a %2 list: %3")
                                     .arg(command.file, ChainTopics::modeName(command.mode), why));
        }
        const int rc = publish(config, ChainTopics::plan(chain, command.store, command.mode), list, true);
        if (rc == Ok) {
            print(stdout, QStringLiteral("%1 list sent to %2\n")
                              .arg(ChainTopics::modeName(command.mode),
                                   command.store.isEmpty() ? QStringLiteral("all shops") : command.store));
        }
        return rc;
    }
    case HqCommand::Kind::Clear:
        return publish(config, ChainTopics::plan(chain, command.store, command.mode), QByteArray(), true);
    case HqCommand::Kind::Announce:
        return publish(config, ChainTopics::announce(chain, command.store),
                       ChainMessages::announcement({command.text, command.repeat}), false);
    case HqCommand::Kind::Status:
        return status(config);
    case HqCommand::Kind::Serve:
        return serve(config, configPath);
    case HqCommand::Kind::AddUser:
    case HqCommand::Kind::Help:
        break;
    }
    return Ok;
}
