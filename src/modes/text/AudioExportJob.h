#pragma once

#include "modes/text/WriteSleepWav.h"

#include <QDateTime>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

// Runs the ffmpeg commands of one export one after another, without blocking
// the caller. A step has succeeded when ffmpeg exits normally with status 0 and
// its output file was written by this run and is not empty; a file that was
// there before proves nothing. A failed or cancelled step removes what it wrote
// of its output, and the steps after it do not run.
// Silence files the steps need are written first, on a thread of the job's own
// (an hour of silence is 115 MB), so the window stays responsive meanwhile.
class AudioExportJob : public QObject
{
    Q_OBJECT

public:
    struct Step
    {
        QStringList arguments;
        QString output;           // the file the step must produce
        QString workingDirectory; // empty: the program's own
    };
    enum class Result { Succeeded, Failed, Cancelled };
    Q_ENUM(Result)
    // Writes one silence file; runs on the job's writing thread and returns
    // false, leaving nothing behind, when it fails or `cancel` becomes true.
    using SilenceWriter = std::function<bool(const QString &path, int ms, const std::atomic<bool> &cancel)>;

    // `program` empty means ffmpeg could not be found; the job then fails.
    AudioExportJob(const QString &program, const QList<Step> &steps, QObject *parent = nullptr);
    // Ends a running ffmpeg and removes its partial output; stops the silence
    // writing and waits for its thread.
    ~AudioExportJob() override;

    // Silence files to write before the first step (set before start()).
    void setSilences(const QList<SilenceFile> &silences) { m_silences = silences; }
    // Replaces WriteSleepWav as the silence writer. For tests.
    void setSilenceWriter(SilenceWriter writer) { m_writer = std::move(writer); }

    // Starts the first step; finished() always comes later, from the event loop.
    void start();
    // Ends the running ffmpeg, removes its partial output and reports Cancelled.
    void cancel();
    bool isRunning() const { return m_running; }
    // Why the job failed, for the log.
    QString failureReason() const { return m_reason; }

signals:
    void finished(AudioExportJob::Result result);

private:
    void startSilences();
    void silencesWritten(bool ok, const QString &failedPath);
    void stopSilences();
    void startStep();
    void stepEnded(int exitCode, QProcess::ExitStatus status);
    void processError(QProcess::ProcessError error);
    void fail(const QString &reason);
    void stopProcess();
    bool outputTouched() const;
    void removeTouchedOutput();

    QString m_program;
    QList<Step> m_steps;
    int m_current = -1;
    QProcess *m_process = nullptr;
    bool m_running = false;
    QString m_reason;
    QByteArray m_tail; // the end of ffmpeg's messages, for the log

    QList<SilenceFile> m_silences;
    SilenceWriter m_writer;
    std::jthread m_silenceThread;
    std::atomic<bool> m_cancelSilences{false};

    // The output as it was before the running step started; nothing is known
    // (and nothing removed) before a step has started.
    bool m_stepStarted = false;
    bool m_outputExisted = false;
    qint64 m_outputSize = 0;
    QDateTime m_outputModified;
};
