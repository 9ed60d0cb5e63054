#include "PulseServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

namespace {
QString socketPath(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("pulse.sock"));
}
} // namespace

PulseServer::PulseServer()
{
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

PulseServer::~PulseServer()
{
    kill();
}

QString PulseServer::address() const
{
    return QStringLiteral("unix:") + socketPath(m_dir);
}

bool PulseServer::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    if (!env.contains(QStringLiteral("HOME")))
        env.insert(QStringLiteral("HOME"), m_dir.path());
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("pulse.log")), QIODevice::Append);
    m_server.start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--use-pid-file=no"),
         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--system=no"),
         QStringLiteral("--disallow-exit=no"), QStringLiteral("-L"),
         QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socketPath(m_dir)),
         QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=ci rate=48000"),
         QStringLiteral("-L"), QStringLiteral("module-always-sink")});
    if (!m_server.waitForStarted(5000))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        if (m_server.state() == QProcess::NotRunning)
            return false;
        if (pactl({QStringLiteral("info")}))
            return pactl({QStringLiteral("set-default-sink"), QStringLiteral("ci")});
        QThread::msleep(50);
    }
    return false;
}

void PulseServer::kill()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.kill();
    m_server.waitForFinished(5000);
}

bool PulseServer::pactl(const QStringList &arguments, QByteArray *out) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), address());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray PulseServer::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("pulse.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
