#include "TestAudio.h"

#include <QProcess>
#include <QtDebug>

namespace TestAudio {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        qWarning() << "cannot start" << program;
        return false;
    }
    process.waitForFinished(60000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << process.readAll();
        return false;
    }
    return true;
}

bool tone(const QString &path, double seconds, double amplitude, int frequency, int rate, int channels)
{
    return run(QStringLiteral("sox"),
               {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                QString::number(channels), path, QStringLiteral("synth"), QString::number(seconds),
                QStringLiteral("sine"), QString::number(frequency), QStringLiteral("vol"),
                QString::number(amplitude)});
}

bool concat(const QStringList &parts, const QString &path)
{
    return run(QStringLiteral("sox"), QStringList(parts) << path);
}

} // namespace TestAudio
