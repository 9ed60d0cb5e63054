#include "modes/text/AudioExportJob.h"

#include "common/SystemCodec.h"
#include "log/Log.h"
#include "modes/text/ExportCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {
constexpr int kTailBytes = 4096;
} // namespace

AudioExportJob::AudioExportJob(const QString &program, const QList<Step> &steps, QObject *parent)
    : QObject(parent), m_program(program), m_steps(steps),
      m_writer([](const QString &path, int ms, const std::atomic<bool> &cancel) {
          return WriteSleepWav(path, ms, &cancel);
      })
{
}

AudioExportJob::~AudioExportJob()
{
    stopSilences();
    if (m_running) {
        stopProcess();
        removeTouchedOutput();
    }
}

void AudioExportJob::start()
{
    if (m_running || m_current >= 0)
        return;
    m_running = true;
    m_current = 0;
    // Even an immediate failure is reported from the event loop, so callers
    // can connect after start() and never see finished() re-enter them.
    QTimer::singleShot(0, this, [this] {
        if (!m_running)
            return;
        if (m_program.isEmpty()) {
            fail(QStringLiteral("ffmpeg was found neither next to the program nor on PATH"));
            return;
        }
        if (!m_silences.isEmpty()) {
            startSilences();
            return;
        }
        if (m_steps.isEmpty()) {
            m_running = false;
            emit finished(Result::Succeeded);
            return;
        }
        startStep();
    });
}

void AudioExportJob::startSilences()
{
    m_silenceThread = std::jthread([this, silences = m_silences, writer = m_writer] {
        for (const SilenceFile &silence : silences) {
            WLOG(LogDebug, "write sleep file %s, sleep = %d", sys(silence.path).constData(), silence.ms);
            if (!writer(silence.path, silence.ms, m_cancelSilences)) {
                QMetaObject::invokeMethod(
                    this, [this, path = silence.path] { silencesWritten(false, path); },
                    Qt::QueuedConnection);
                return;
            }
        }
        QMetaObject::invokeMethod(
            this, [this] { silencesWritten(true, QString()); }, Qt::QueuedConnection);
    });
}

void AudioExportJob::silencesWritten(bool ok, const QString &failedPath)
{
    if (m_silenceThread.joinable())
        m_silenceThread.join();
    if (!m_running)
        return; // cancelled meanwhile, and reported then
    if (!ok) {
        fail(QStringLiteral("cannot write the silence file ") + failedPath);
        return;
    }
    if (m_steps.isEmpty()) {
        m_running = false;
        emit finished(Result::Succeeded);
        return;
    }
    startStep();
}

void AudioExportJob::stopSilences()
{
    m_cancelSilences = true;
    if (m_silenceThread.joinable())
        m_silenceThread.join();
}

void AudioExportJob::startStep()
{
    const Step &step = m_steps.at(m_current);
    const QFileInfo before(step.output);
    m_outputExisted = before.exists();
    m_outputSize = before.size();
    m_outputModified = before.lastModified();
    m_stepStarted = true;
    m_tail.clear();

    m_process = new QProcess(this);
    m_process->setProgram(m_program);
    m_process->setArguments(step.arguments);
    if (!step.workingDirectory.isEmpty())
        m_process->setWorkingDirectory(step.workingDirectory);
    // ffmpeg reads keys from its input; it gets none.
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::readyRead, this, [this] {
        m_tail += m_process->readAll();
        if (m_tail.size() > kTailBytes)
            m_tail = m_tail.right(kTailBytes);
    });
    connect(m_process, &QProcess::finished, this, &AudioExportJob::stepEnded);
    connect(m_process, &QProcess::errorOccurred, this, &AudioExportJob::processError);
    WLOG(LogDebug, "run: %s", sys(ExportCommands::commandLine(m_program, step.arguments)).constData());
    m_process->start();
}

void AudioExportJob::processError(QProcess::ProcessError error)
{
    // Crashes and non-zero exits arrive through finished().
    if (error == QProcess::FailedToStart)
        fail(QStringLiteral("cannot start ") + m_program + QStringLiteral(": ") + m_process->errorString());
}

void AudioExportJob::stepEnded(int exitCode, QProcess::ExitStatus status)
{
    if (!m_running)
        return;
    m_tail += m_process->readAll();
    if (status != QProcess::NormalExit) {
        fail(QStringLiteral("ffmpeg crashed"));
        return;
    }
    if (exitCode != 0) {
        fail(QStringLiteral("ffmpeg exited with status %1").arg(exitCode));
        return;
    }
    const QString output = m_steps.at(m_current).output;
    const QFileInfo after(output);
    if (!after.exists() || after.size() <= 0 || !outputTouched()) {
        fail(QStringLiteral("ffmpeg wrote nothing to ") + output);
        return;
    }
    m_process->deleteLater();
    m_process = nullptr;
    m_stepStarted = false;
    if (++m_current < m_steps.size()) {
        startStep();
        return;
    }
    m_running = false;
    emit finished(Result::Succeeded);
}

void AudioExportJob::fail(const QString &reason)
{
    m_reason = reason;
    WLOG(LogError, "export failed: %s", sys(reason).constData());
    if (!m_tail.trimmed().isEmpty())
        WLOG(LogError, "ffmpeg said: %s", m_tail.trimmed().constData());
    stopProcess();
    removeTouchedOutput();
    m_running = false;
    emit finished(Result::Failed);
}

void AudioExportJob::cancel()
{
    if (!m_running)
        return;
    WLOG(LogInfo, "%s", "export cancelled");
    // The writing thread stops within one slice of a file; it is joined when
    // its last word arrives or when the job goes.
    m_cancelSilences = true;
    stopProcess();
    removeTouchedOutput();
    m_running = false;
    emit finished(Result::Cancelled);
}

void AudioExportJob::stopProcess()
{
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        // Our own child, ended by its process id.
        process->kill();
        process->waitForFinished(3000);
    }
    process->deleteLater();
}

bool AudioExportJob::outputTouched() const
{
    if (!m_stepStarted || m_current < 0 || m_current >= m_steps.size())
        return false;
    const QFileInfo now(m_steps.at(m_current).output);
    if (!now.exists())
        return false;
    return !m_outputExisted || now.size() != m_outputSize || now.lastModified() != m_outputModified;
}

void AudioExportJob::removeTouchedOutput()
{
    // A file that this run did not write (an older export the operator chose
    // to overwrite) stays as it was.
    if (outputTouched())
        QFile::remove(m_steps.at(m_current).output);
}
