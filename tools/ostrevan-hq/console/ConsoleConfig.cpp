#include "ConsoleConfig.h"

#include "network/NetworkConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>

ConsoleConfig ConsoleConfig::read(const QString &iniPath)
{
    ConsoleConfig c;
    c.m_sqlitePath = QFileInfo(iniPath).absoluteDir().filePath(QStringLiteral("ostrevan-hq.db"));
    QSettings ini(iniPath, QSettings::IniFormat);
    c.m_listen = ini.value(QStringLiteral("console/Listen"), c.m_listen).toString().trimmed();
    const QString port = ini.value(QStringLiteral("console/Port")).toString().trimmed();
    c.m_certFile = ini.value(QStringLiteral("console/CertFile")).toString().trimmed();
    c.m_keyFile = ini.value(QStringLiteral("console/KeyFile")).toString().trimmed();
    c.m_databaseUrl = ini.value(QStringLiteral("database/Url")).toString().trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        c.m_port = port.toInt(&ok);
        if (!ok || c.m_port < 0 || c.m_port > 65535)
            c.m_error = QStringLiteral("[console] Port must be a number from 0 to 65535");
    }
    if (c.m_error.isEmpty() && QHostAddress(c.m_listen).isNull() && c.m_listen != QLatin1String("localhost"))
        c.m_error = QStringLiteral("[console] Listen must be an IP address");
    if (c.m_error.isEmpty() && c.m_certFile.isEmpty() != c.m_keyFile.isEmpty())
        c.m_error = QStringLiteral("[console] CertFile and KeyFile go together");
    // Passwords and session cookies must not cross a network in the clear.
    if (c.m_error.isEmpty() && !c.tls() && !NetworkConfig::isLoopback(c.m_listen))
        c.m_error = QStringLiteral("[console] Listen beyond this PC needs CertFile and KeyFile (HTTPS)");
    if (c.m_error.isEmpty() && !c.m_databaseUrl.isEmpty() &&
        !c.m_databaseUrl.startsWith(QLatin1String("postgresql://")) &&
        !c.m_databaseUrl.startsWith(QLatin1String("postgres://")) &&
        !c.m_databaseUrl.startsWith(QLatin1String("sqlite:")))
        c.m_error = QStringLiteral("[database] Url must be postgresql://... or sqlite:FILE");
    return c;
}
