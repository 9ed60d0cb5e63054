#pragma once

#include <QDateTime>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the ffmpeg commands of one export one after another, without blocking
// the caller. A step has succeeded when ffmpeg exits normally with status 0 and
// its output file was written by this run and is not empty; a file that was
// there before proves nothing. A failed or cancelled step removes what it wrote
// of its output, and the steps after it do not run.
class AudioExportJob : public QObject
{
    Q_OBJECT

public:
    struct Step {
        QStringList arguments;
        QString output;            // the file the step must produce
        QString workingDirectory;  // empty: the program's own
    };
    enum class Result { Succeeded, Failed, Cancelled };
    Q_ENUM(Result)

    // `program` empty means ffmpeg could not be found; the job then fails.
    AudioExportJob(const QString &program, const QList<Step> &steps, QObject *parent = nullptr);
    // Ends a running ffmpeg and removes its partial output.
    ~AudioExportJob() override;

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
    QByteArray m_tail;  // the end of ffmpeg's messages, for the log

    // The output as it was before the running step started; nothing is known
    // (and nothing removed) before a step has started.
    bool m_stepStarted = false;
    bool m_outputExisted = false;
    qint64 m_outputSize = 0;
    QDateTime m_outputModified;
};
