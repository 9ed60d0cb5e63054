#include "remote/RemoteConfig.h"

#include "common/AppPaths.h"
#include "log/Log.h"

#include <QNetworkInterface>
#include <QSettings>

QString RemoteConfig::filePath()
{
    return AppPaths::configDir() + QStringLiteral("/remote.ini");
}

RemoteConfig RemoteConfig::read(const QString &path)
{
    RemoteConfig config;
    QSettings file(path, QSettings::IniFormat);
    config.enabled = file.value(QStringLiteral("enabled"), false).toBool();
    bool ok = false;
    const int port = file.value(QStringLiteral("port"), int(kDefaultPort)).toInt(&ok);
    if (ok && port > 0 && port <= 65535) {
        config.port = quint16(port);
    } else {
        WLOG(LogWarning, "%s: port %s is no port, %d is used", qPrintable(path),
             qPrintable(file.value(QStringLiteral("port")).toString()), int(kDefaultPort));
    }
    for (const QString &text : file.value(QStringLiteral("addresses")).toStringList()) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (QHostAddress(trimmed).isNull())
            WLOG(LogWarning, "%s: %s is no address, left out", qPrintable(path), qPrintable(trimmed));
        else
            config.addresses << trimmed;
    }
    config.certFile = file.value(QStringLiteral("certFile")).toString();
    config.keyFile = file.value(QStringLiteral("keyFile")).toString();
    return config;
}

bool RemoteConfig::write(const QString &path) const
{
    QSettings file(path, QSettings::IniFormat);
    file.setValue(QStringLiteral("enabled"), enabled);
    file.setValue(QStringLiteral("port"), int(port));
    file.setValue(QStringLiteral("addresses"), addresses);
    file.setValue(QStringLiteral("certFile"), certFile);
    file.setValue(QStringLiteral("keyFile"), keyFile);
    file.sync();
    if (file.status() != QSettings::NoError) {
        WLOG(LogError, "cannot write %s", qPrintable(path));
        return false;
    }
    return true;
}

QList<QHostAddress> RemoteConfig::listenAddresses() const
{
    if (addresses.isEmpty())
        return lanAddresses();
    QList<QHostAddress> out;
    for (const QString &text : addresses)
        out << QHostAddress(text);
    return out;
}

bool RemoteConfig::isLanAddress(const QHostAddress &address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        return (v4 >> 24) == 10 || (v4 >> 20) == ((172u << 4) | 1u) || (v4 >> 16) == ((192u << 8) | 168u) ||
               (v4 >> 16) == ((169u << 8) | 254u);
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        // fc00::/7 unique-local; fe80::/10 link-local needs a scope a phone's
        // browser cannot type, so it is left out.
        return (v6[0] & 0xFE) == 0xFC;
    }
    return false;
}

QList<QHostAddress> RemoteConfig::lanAddresses()
{
    QList<QHostAddress> out;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (!iface.flags().testFlag(QNetworkInterface::IsUp) ||
            iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (isLanAddress(entry.ip()))
                out << entry.ip();
        }
    }
    return out;
}
