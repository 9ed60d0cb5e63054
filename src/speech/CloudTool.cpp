#include "speech/CloudTool.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "core/AppSettings.h"
#include "log/Log.h"
#include "speech/CloudToolRegistry.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {
// How often a running tool is checked for a request to end it.
constexpr int kCancelPollMs = 20;
} // namespace

QString CloudTool::speedArgument(int speed)
{
    return QString::asprintf("%g", speed * 0.2 - 0.9999);
}

QString CloudTool::programPath()
{
#if defined(Q_OS_WIN)
    return AppPaths::programDir() + QStringLiteral("/murrowin.exe");
#else
    return AppPaths::programDir() + QStringLiteral("/murrowin");
#endif
}

QStringList CloudTool::arguments(const QString &wavPath, const QString &voiceName, int speed, int volume)
{
    return {QDir::toNativeSeparators(wavPath), voiceName, speedArgument(speed), QString::number(volume)};
}

bool CloudTool::synthesise(const QString &text, const QString &voiceName, const QString &wavPath,
                           const std::atomic<bool> *cancel)
{
    QFile textFile(QStringLiteral("tmp.txt"));
    if (!textFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        WLOG(LogError, "open tmp.txt failed");
        return false;
    }
    const QByteArray bytes = SystemCodec::toSystem(text);
    const qint64 written = textFile.write(bytes);
    textFile.close();
    WLOG(LogDebug, "ready to tts: %s, ret = %d", bytes.constData(), int(written));

    const AppSettings &settings = AppSettings::instance();
    QProcess tool;
    tool.setProgram(programPath());
    tool.setArguments(arguments(wavPath, voiceName, settings.speed, settings.volume));
    tool.setWorkingDirectory(QDir::currentPath());
    // Nobody reads the tool's output; a full pipe must not stall it.
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    qDebug().noquote() << "cmd:" << tool.program() << tool.arguments().join(u' ');

    tool.start();
    if (!tool.waitForStarted()) {
        WLOG(LogError, "cannot start %s: %s", SystemCodec::toSystem(tool.program()).constData(),
             SystemCodec::toSystem(tool.errorString()).constData());
        return false;
    }
    const qint64 pid = tool.processId();
    CloudToolRegistry::instance().add(pid);
    // Waited for in short slices, so a closing program need not sit out a slow network.
    const QDeadlineTimer deadline(kTimeoutMs);
    bool finished = false;
    bool cancelled = false;
    while (!finished) {
        finished = tool.waitForFinished(kCancelPollMs) || tool.state() == QProcess::NotRunning;
        if (finished)
            break;
        if (cancel && cancel->load()) {
            cancelled = true;
            break;
        }
        if (deadline.hasExpired())
            break;
    }
    const bool complete = finished && tool.exitStatus() == QProcess::NormalExit;
    if (!finished) {
        if (cancelled)
            WLOG(LogInfo, "%s", "the cloud speech tool was ended: the speech worker is stopping");
        else
            WLOG(LogWarning, "the cloud speech tool took longer than %d ms and was ended", kTimeoutMs);
        tool.kill();
        tool.waitForFinished(1000);
    }
    CloudToolRegistry::instance().remove(pid);
    if (!complete) {
        // Half a file in the cache would be replayed as half a sentence for good.
        QFile::remove(wavPath);
    }
    qDebug("%s, size = %lld", qPrintable(wavPath), QFileInfo(wavPath).size());
    return complete;
}
