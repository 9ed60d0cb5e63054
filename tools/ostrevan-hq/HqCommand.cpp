#include "HqCommand.h"

#include "network/ChainMessages.h"
#include "network/ChainTopics.h"
#include "network/NetworkConfig.h"

#include <QRegularExpression>
#include <QStandardPaths>

HqCommand HqCommand::parse(const QStringList &arguments)
{
    HqCommand c;
    QStringList words;
    bool repeatGiven = false;
    bool roleGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == QLatin1String("--config") || a == QLatin1String("--store") ||
            a == QLatin1String("--repeat") || a == QLatin1String("--role")) {
            if (!hasValue) {
                c.error = a + QStringLiteral(" needs a value");
                return c;
            }
            const QString value = arguments[++i];
            if (a == QLatin1String("--config")) {
                c.config = value;
            } else if (a == QLatin1String("--store")) {
                c.store = value;
            } else if (a == QLatin1String("--role")) {
                c.role = value;
                roleGiven = true;
                if (c.role != QLatin1String("admin") && c.role != QLatin1String("viewer")) {
                    c.error = QStringLiteral("--role is admin or viewer");
                    return c;
                }
            } else {
                bool ok = false;
                c.repeat = value.toInt(&ok);
                repeatGiven = true;
                if (!ok || c.repeat < 1 || c.repeat > ChainMessages::kMaxRepeat) {
                    c.error = QStringLiteral("--repeat must be 1 to %1").arg(ChainMessages::kMaxRepeat);
                    return c;
                }
            }
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            c.kind = Kind::Help;
            return c;
        } else if (a.startsWith(QLatin1String("--"))) {
            c.error = QStringLiteral("unknown option ") + a;
            return c;
        } else {
            words << a;
        }
    }
    if (words.isEmpty()) {
        c.error = QStringLiteral("no command");
        return c;
    }
    const QString command = words.takeFirst();
    const auto expect = [&](qsizetype n) {
        if (words.size() != n)
            c.error = QStringLiteral("%1 takes %2 argument(s)").arg(command).arg(n);
        return words.size() == n;
    };
    if (command == QLatin1String("push") || command == QLatin1String("clear")) {
        c.kind = command == QLatin1String("push") ? Kind::Push : Kind::Clear;
        if (!expect(c.kind == Kind::Push ? 2 : 1))
            return c;
        const std::optional<Mode> mode = ChainTopics::modeFromName(words[0]);
        if (!mode) {
            c.error = QStringLiteral("MODE is text, price or timer, not ") + words[0];
            return c;
        }
        c.mode = *mode;
        if (c.kind == Kind::Push)
            c.file = words[1];
    } else if (command == QLatin1String("announce")) {
        c.kind = Kind::Announce;
        if (!expect(1))
            return c;
        c.text = words[0];
        QString why;
        if (!ChainMessages::readAnnouncement(ChainMessages::announcement({c.text, c.repeat}), &why)) {
            c.error = QStringLiteral("the announcement cannot be sent: ") + why;
            return c;
        }
    } else if (command == QLatin1String("status") || command == QLatin1String("serve")) {
        c.kind = command == QLatin1String("status") ? Kind::Status : Kind::Serve;
        if (!expect(0))
            return c;
    } else if (command == QLatin1String("adduser")) {
        c.kind = Kind::AddUser;
        if (!expect(1))
            return c;
        c.user = words[0];
        if (c.user.trimmed() != c.user || c.user.isEmpty() || c.user.size() > 64 ||
            c.user.contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")))) {
            c.error =
                QStringLiteral("a user name is 1 to 64 characters, without control characters or spaces "
                               "around it");
            return c;
        }
    } else {
        c.error = QStringLiteral("unknown command ") + command;
        return c;
    }
    const bool noStore = c.kind == Kind::Status || c.kind == Kind::Serve || c.kind == Kind::AddUser;
    if ((noStore && !c.store.isEmpty()) || (c.kind != Kind::Announce && repeatGiven) ||
        (c.kind != Kind::AddUser && roleGiven)) {
        c.error = QStringLiteral("option not used by ") + command;
        return c;
    }
    if (!c.store.isEmpty() && !NetworkConfig::isValidName(c.store)) {
        c.error = QStringLiteral("a store name has no \"/\", \"+\" or \"#\"");
        return c;
    }
    return c;
}

QString HqCommand::usage()
{
    return QStringLiteral(
        "usage: ostrevan-hq [--config FILE] COMMAND\n"
        "  push MODE FILE [--store S]               the list of MODE (text, price, timer) for all shops, or "
        "S\n"
        "  clear MODE [--store S]                   take back a list pushed before\n"
        "  announce TEXT [--store S] [--repeat N]   speak TEXT now in all shops, or S\n"
        "  status                                   the shops: online, playing, last error, last seen\n"
        "  serve                                    the web console ([console] and [database] of FILE)\n"
        "  adduser NAME [--role admin|viewer]       a console user; the password is read from stdin\n"
        "The broker is set in the [mqtt] group of FILE (Url, Username, Password, CaFile, Chain);\n"
        "by default $OSTREVAN_HQ_CONFIG or ~/.config/ostrevan-hq/network.ini.\n");
}

QString HqCommand::configPath() const
{
    if (!config.isEmpty())
        return config;
    const QString fromEnv = qEnvironmentVariable("OSTREVAN_HQ_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ostrevan-hq/network.ini");
}
