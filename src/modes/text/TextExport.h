#pragma once

#include "modes/text/AudioExportJob.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QProgressDialog;
class QWidget;

// Exports rows of the text list to an audio file the operator chooses: one
// row is converted from its cached recording, several are joined with their
// pauses first; the first background track is mixed in when there is one.
// The work runs in the background behind a progress dialog that can cancel
// it; the result is shown once ffmpeg has finished.
class TextExport : public QObject
{
    Q_OBJECT

public:
    // Dialogs and notices open over `dialogParent`, which also owns this object.
    explicit TextExport(QWidget *dialogParent);

    bool isRunning() const { return !m_job.isNull(); }

    // The loudness gain (dB) the music player gives a track; an export mixes
    // the music with it. Set once by the main window; without it, 0 dB.
    using MusicGain = std::function<double(const QString &track)>;
    static void setMusicGain(MusicGain gain);

    void exportOne(const QString &rowText);
    // The rows top down; pause rows become silence.
    void exportRows(const QStringList &rowTexts);

private:
    QString chooseFile(const QString &rowText);
    AudioExportJob::Step convertStep(const QString &in, const QString &out);
    void run(const QList<AudioExportJob::Step> &steps, const QList<SilenceFile> &silences = {});
    void finished(AudioExportJob::Result result);

    QWidget *m_dialogParent;
    QPointer<AudioExportJob> m_job;
    QPointer<QProgressDialog> m_progress;
};
