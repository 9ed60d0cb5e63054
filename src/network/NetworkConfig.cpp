#include "network/NetworkConfig.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QUrl>

QString NetworkConfig::shopFilePath()
{
    return AppPaths::configDir() + QStringLiteral("/network.ini");
}

namespace {

// The keys of one group of an ini file (UTF-8; one written on Chinese Windows
// is read as GB18030 and left as it is, since the program never writes it). Only whole lines beginning
// with ";" or "#" are comments: a password may hold any character, and
// everything after the first "=" is the value (blanks around it trimmed, one
// pair of enclosing double quotes removed).
// An ini file of a few lines; anything larger (a device, a wrong path) is
// refused unread beyond this.
constexpr qint64 kMaxIniBytes = 64 * 1024;

QHash<QString, QString> readGroup(const QString &path, const QString &group, bool *tooLarge)
{
    QHash<QString, QString> values;
    *tooLarge = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    const QByteArray bytes = file.read(kMaxIniBytes + 1);
    if (bytes.size() > kMaxIniBytes) {
        *tooLarge = true;
        return values;
    }
    bool fromWindows = false;
    const QByteArray text = SystemCodec::asUtf8(bytes, &fromWindows);
    if (fromWindows)
        WLOG(LogWarning, "%s is not UTF-8; read as GB18030 (GBK)", sys(path).constData());
    QString current;
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || current.compare(group, Qt::CaseInsensitive) != 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        values.insert(line.left(eq).trimmed().toLower(), value);
    }
    return values;
}

} // namespace

NetworkConfig NetworkConfig::read(const QString &path, bool needStore)
{
    if (!QFileInfo::exists(path))
        return NetworkConfig();
    bool tooLarge = false;
    const QHash<QString, QString> ini = readGroup(path, QStringLiteral("mqtt"), &tooLarge);
    if (tooLarge) {
        NetworkConfig config;
        config.fail(QStringLiteral("the file is larger than %1 bytes").arg(kMaxIniBytes));
        return config;
    }
    const QString url = ini.value(QStringLiteral("url"));
    QString caFile = ini.value(QStringLiteral("cafile"));
    // A relative certificate path is read from the folder of the ini file.
    if (!caFile.isEmpty() && QFileInfo(caFile).isRelative())
        caFile = QFileInfo(path).absoluteDir().filePath(caFile);
    return make(url, ini.value(QStringLiteral("username")), ini.value(QStringLiteral("password")), caFile,
                ini.value(QStringLiteral("chain")), ini.value(QStringLiteral("store")), needStore);
}

NetworkConfig NetworkConfig::make(const QString &url, const QString &username, const QString &password,
                                  const QString &caFile, const QString &chain, const QString &store,
                                  bool needStore)
{
    NetworkConfig config;
    if (url.isEmpty())
        return config;
    config.m_state = State::Ready;
    config.m_username = username;
    config.m_password = password;
    config.m_caFile = caFile;
    config.m_chain = chain;
    config.m_store = store;

    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    config.m_host = parsed.host();
    if (!parsed.isValid() || config.m_host.isEmpty()) {
        config.fail(QStringLiteral("the broker address is not a URL"));
        return config;
    }
    if (!parsed.userInfo().isEmpty()) {
        config.fail(QStringLiteral("the broker address carries a user; give Username and Password instead"));
        return config;
    }
    if (scheme == QLatin1String("mqtts")) {
        config.m_tls = true;
        config.m_port = parsed.port(8883);
    } else if (scheme == QLatin1String("mqtt")) {
        // Without TLS the password and the lists would cross the network in the
        // clear; only a broker on this very PC may be reached that way.
        if (!isLoopback(config.m_host)) {
            config.fail(QStringLiteral("plain mqtt:// is allowed only to this PC; use mqtts://"));
            return config;
        }
        config.m_tls = false;
        config.m_port = parsed.port(1883);
    } else {
        config.fail(QStringLiteral("the broker address must begin with mqtts://"));
        return config;
    }
    if (!config.m_caFile.isEmpty() && !QFileInfo(config.m_caFile).isReadable()) {
        config.fail(QStringLiteral("the CA file %1 cannot be read").arg(config.m_caFile));
        return config;
    }
    if (!isValidName(chain)) {
        config.fail(QStringLiteral("Chain must be a name without \"/\", \"+\" or \"#\""));
        return config;
    }
    if (needStore && !isValidName(store)) {
        config.fail(QStringLiteral("Store must be a name without \"/\", \"+\" or \"#\""));
        return config;
    }
    return config;
}

void NetworkConfig::fail(const QString &error)
{
    m_state = State::Invalid;
    m_error = error;
}

QString NetworkConfig::displayUrl() const
{
    return QStringLiteral("%1://%2:%3").arg(m_tls ? "mqtts" : "mqtt", m_host).arg(m_port);
}

bool NetworkConfig::isValidName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'+') && !name.contains(u'#') &&
           !name.contains(QChar(0));
}

bool NetworkConfig::isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
