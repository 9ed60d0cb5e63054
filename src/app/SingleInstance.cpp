#include "app/SingleInstance.h"

#include "log/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {
constexpr int kConnectMs = 1000;
constexpr int kWriteMs = 2000;
constexpr int kReadMs = 2000;
} // namespace

QString SingleInstance::defaultSocketPath()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(dir).absoluteFilePath(QStringLiteral("ostrevan.sock"));
}

SingleInstance::SingleInstance(const QString &socketPath, QObject *parent)
    : QObject(parent), m_path(socketPath)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

bool SingleInstance::claim(const QStringList &request)
{
    QLocalSocket other;
    other.connectToServer(m_path);
    if (other.waitForConnected(kConnectMs)) {
        other.write((request.isEmpty() ? QStringList{QStringLiteral("show")} : request).join(' ').toUtf8() +
                    '\n');
        other.waitForBytesWritten(kWriteMs);
        // The answer says the request arrived; the first program does the rest.
        other.waitForReadyRead(kReadMs);
        other.disconnectFromServer();
        WLOG(LogInfo, "another instance runs (%s); request handed over", qUtf8Printable(m_path));
        return false;
    }

    // Nobody answers: a socket file left by a crashed program is taken over.
    if (QFileInfo::exists(m_path)) {
        WLOG(LogWarning, "stale socket %s taken over", qUtf8Printable(m_path));
        QLocalServer::removeServer(m_path);
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        // Still run: the program works, a second start just is not noticed.
        WLOG(LogError, "cannot listen on %s: %s", qUtf8Printable(m_path),
             qUtf8Printable(m_server->errorString()));
        return true;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::readRequest);
    return true;
}

void SingleInstance::readRequest()
{
    while (QLocalSocket *client = m_server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        const auto take = [this, client] {
            if (!client->canReadLine())
                return;
            const QString line = QString::fromUtf8(client->readLine()).trimmed();
            client->write("ok\n");
            client->flush();
            emit requested(line.split(' ', Qt::SkipEmptyParts));
        };
        connect(client, &QLocalSocket::readyRead, this, take);
        take(); // the line may have come with the connection
    }
}
