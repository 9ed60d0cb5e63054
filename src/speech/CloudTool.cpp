#include "speech/CloudTool.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "core/AppSettings.h"
#include "log/Log.h"
#include "speech/CloudSetup.h"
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

std::atomic<int> g_timeoutMs{0};

// The tool prefixes its lines with its name; the last line says why it failed.
QString lastLine(const QByteArray &output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    QString line = QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.last()).trimmed();
    const QString prefix = QStringLiteral("murrowin: ");
    if (line.startsWith(prefix))
        line = line.mid(prefix.size());
    return line;
}

// The configuration files the tool did not find, when it says it lacks input.
QList<CloudSetup::Part> missingFiles()
{
    QList<CloudSetup::Part> files = CloudSetup::missing();
    files.removeAll(CloudSetup::Part::Tool);
    return files;
}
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

int CloudTool::timeoutMs()
{
    const int ms = g_timeoutMs;
    return ms > 0 ? ms : kTimeoutMs;
}

void CloudTool::setTimeoutMs(int ms)
{
    g_timeoutMs = ms;
}

CloudTool::Outcome CloudTool::synthesise(const QString &text, const QString &voiceName,
                                         const QString &wavPath, const std::atomic<bool> *cancel)
{
    Outcome outcome;
    QFile textFile(QStringLiteral("tmp.txt"));
    if (!textFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        WLOG(LogError, "open tmp.txt failed");
        outcome.kind = Outcome::Kind::NoTextFile;
        return outcome;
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
    // Nobody reads the tool's output; a full pipe must not stall it. Its error
    // output says why it failed, in its last line; it is read as it comes.
    tool.setStandardOutputFile(QProcess::nullDevice());
    qDebug().noquote() << "cmd:" << tool.program() << tool.arguments().join(u' ');

    tool.start();
    if (!tool.waitForStarted()) {
        WLOG(LogError, "cannot start %s: %s", SystemCodec::toSystem(tool.program()).constData(),
             SystemCodec::toSystem(tool.errorString()).constData());
        outcome.kind = Outcome::Kind::NotStarted;
        return outcome;
    }
    const qint64 pid = tool.processId();
    CloudToolRegistry::instance().add(pid);
    // Waited for in short slices, so a closing program need not sit out a slow network.
    const int allowedMs = timeoutMs();
    const QDeadlineTimer deadline(allowedMs);
    bool finished = false;
    bool cancelled = false;
    QByteArray errorOutput;
    while (!finished) {
        finished = tool.waitForFinished(kCancelPollMs) || tool.state() == QProcess::NotRunning;
        errorOutput += tool.readAllStandardError();
        if (finished)
            break;
        if (cancel && cancel->load()) {
            cancelled = true;
            break;
        }
        if (deadline.hasExpired())
            break;
    }
    if (!finished) {
        if (cancelled)
            WLOG(LogInfo, "%s", "the cloud speech tool was ended: the speech worker is stopping");
        else
            WLOG(LogWarning, "the cloud speech tool took longer than %d ms and was ended", allowedMs);
        tool.kill();
        tool.waitForFinished(1000);
    }
    const bool endedByCleaning = CloudToolRegistry::instance().remove(pid);
    errorOutput += tool.readAllStandardError();
    outcome.toolMessage = lastLine(errorOutput);
    if (endedByCleaning) {
        outcome.kind = Outcome::Kind::Ended;
    } else if (!finished) {
        outcome.kind = cancelled ? Outcome::Kind::Cancelled : Outcome::Kind::TimedOut;
    } else if (tool.exitStatus() != QProcess::NormalExit) {
        outcome.kind = Outcome::Kind::Crashed;
    } else {
        outcome.exitCode = tool.exitCode();
    }
    if (!outcome.exitedCleanly()) {
        // Half a file, or the header the tool leaves after error answers, in
        // the cache would be replayed as half a sentence or as nothing for good.
        QFile::remove(wavPath);
        if (outcome.kind == Outcome::Kind::Exited || outcome.kind == Outcome::Kind::Crashed)
            WLOG(LogWarning, "the cloud speech tool failed: %s", logReason(outcome).constData());
    }
    qDebug("%s, size = %lld", qPrintable(wavPath), QFileInfo(wavPath).size());
    return outcome;
}

QString CloudTool::reason(const Outcome &outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::NoTextFile:
        return QStringLiteral("无法写入文字文件 %1")
            .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("tmp.txt"))));
    case Outcome::Kind::NotStarted:
        if (!QFileInfo(programPath()).isFile())
            return QStringLiteral("找不到云端语音程序 %1").arg(QDir::toNativeSeparators(programPath()));
        return QStringLiteral("云端语音程序 %1 无法运行").arg(QDir::toNativeSeparators(programPath()));
    case Outcome::Kind::Crashed:
        return QStringLiteral("云端语音程序意外退出");
    case Outcome::Kind::TimedOut:
        return QStringLiteral("云端语音服务%1秒内没有应答").arg(timeoutMs() / 1000.0);
    case Outcome::Kind::Cancelled:
    case Outcome::Kind::Ended:
        return QStringLiteral("云端合成被中止");
    case Outcome::Kind::Exited:
        break;
    }
    switch (outcome.exitCode) {
    case ExitOk:
        return QStringLiteral("云端语音服务没有返回语音");
    case ExitInput: {
        QStringList missing;
        for (CloudSetup::Part part : missingFiles())
            missing << CloudSetup::nameOf(part) + u' ' + QDir::toNativeSeparators(CloudSetup::pathOf(part));
        if (!missing.isEmpty())
            return QStringLiteral("缺少") + missing.join(QStringLiteral("、"));
        return QStringLiteral("云端配置文件内容不完整，请检查 conf 文件夹中的两个文件");
    }
    case ExitTransport:
        return QStringLiteral("连不上云端语音服务或服务没有应答，请检查网络连接");
    case ExitErrorAnswers:
        return QStringLiteral("云端语音服务连续4次回答错误，请检查云端账号配置");
    case ExitOutput:
        return QStringLiteral("云端语音无法写入缓存文件夹");
    default:
        return QStringLiteral("云端语音程序出错（退出码%1）").arg(outcome.exitCode);
    }
}

QByteArray CloudTool::logReason(const Outcome &outcome)
{
    QByteArray reason;
    switch (outcome.kind) {
    case Outcome::Kind::NoTextFile:
        reason = "tmp.txt cannot be written";
        break;
    case Outcome::Kind::NotStarted:
        reason = "cannot start " + SystemCodec::toSystem(programPath());
        break;
    case Outcome::Kind::Crashed:
        reason = "the tool crashed";
        break;
    case Outcome::Kind::TimedOut:
        reason = "no answer within " + QByteArray::number(timeoutMs()) + " ms";
        break;
    case Outcome::Kind::Cancelled:
    case Outcome::Kind::Ended:
        reason = "ended by this program";
        break;
    case Outcome::Kind::Exited:
        if (outcome.exitCode == ExitOk) {
            reason = "the tool brought no audio";
        } else if (outcome.exitCode == ExitInput && !missingFiles().isEmpty()) {
            reason = "missing " + CloudSetup::names(missingFiles());
        } else {
            reason = "exit code " + QByteArray::number(outcome.exitCode);
        }
        break;
    }
    if (!outcome.toolMessage.isEmpty())
        reason += " (" + SystemCodec::toSystem(outcome.toolMessage) + ")";
    return reason;
}
