// ostrevan-hq: the head office's tool for the shops of a chain. It pushes a
// mode's list to all shops or one, has an announcement spoken in them now,
// and lists the shops' status, through the chain's MQTT broker.
#include "HqCommand.h"
#include "StatusTable.h"

#include "app/PushedList.h"
#include "network/ChainMessages.h"
#include "network/ChainTopics.h"
#include "network/MqttClient.h"
#include "network/NetworkConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTimer>

#include <cstdio>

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
    case HqCommand::Kind::Help:
        break;
    }
    return Ok;
}
