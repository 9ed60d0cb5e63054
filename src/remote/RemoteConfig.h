#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// The phone remote's settings, in "remote.ini" beside the program's other
// settings so that the program with or without its window reads the same.
// Off until the operator switches it on.
struct RemoteConfig
{
    static constexpr quint16 kDefaultPort = 8686;

    bool enabled = false;
    quint16 port = kDefaultPort;
    // The addresses to listen on; empty: every LAN address of this computer.
    QStringList addresses;
    // HTTPS with the shop's own certificate and key (PEM); both empty: HTTP.
    QString certFile;
    QString keyFile;

    static QString filePath();
    // A missing file gives the defaults; unreadable values are logged and
    // replaced by their defaults.
    static RemoteConfig read(const QString &path = filePath());
    bool write(const QString &path = filePath()) const;

    bool https() const { return !certFile.isEmpty() || !keyFile.isEmpty(); }

    // The addresses to listen on: the configured ones, else the LAN addresses.
    QList<QHostAddress> listenAddresses() const;

    // Private (RFC 1918, IPv6 unique-local) and link-local addresses: what a
    // shop's Wi-Fi hands out and the internet cannot reach.
    static bool isLanAddress(const QHostAddress &address);
    // The LAN addresses of this computer's interfaces that are up.
    static QList<QHostAddress> lanAddresses();
};
