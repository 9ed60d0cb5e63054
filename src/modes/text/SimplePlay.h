#pragma once

#include "app/SaveFailureNotice.h"
#include "modes/text/AudioExportJob.h"
#include "modes/text/RowIdCounter.h"
#include "modes/text/TextPlayState.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QListWidgetItem;
class QProgressDialog;
class QTimer;

namespace Ui {
class SimplePlayClass;
}

// The text tab: an ordered list of texts and pause rows, spoken once or in a
// loop through the speech worker, kept in SimpleMode.xml in the data dir.
// The tab never plays sound itself: it queues items with OutAudio and moves on
// when the worker's finish report comes back to ActionFinished.
class SimplePlay : public QWidget
{
    Q_OBJECT

public:
    explicit SimplePlay(int base, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~SimplePlay() override;

    // Appends a row (the caller trims the text); its id comes from the counter.
    bool AddRecord(const QString &text);

    // 0 stopped, 1 playing, 2 paused.
    int playState() const { return m_play.state(); }
    // True while no item of this tab awaits its finish report.
    bool isReady() const { return m_play.ready(); }

    // Export of the spoken rows to an audio file chosen by the operator. It
    // runs in the background behind a progress dialog that can cancel it; the
    // result is shown once ffmpeg has finished.
    void ExportOneItem();
    void ExportMultiItems(const QList<QListWidgetItem *> &items);

signals:
    void OutAudio(int index, int type, QString content, bool needFinisheReport);
    void DelRecord(int index);
    void StartPlay();
    void PlayMusic();
    void PauseMusic();
    void MusicSmaller();
    void MusicNormal();

public slots:
    void ProcessPlayButton();
    bool Pause();
    bool Play();
    void PlaySelect();
    void DelTmpPlay();
    void DelAll();
    void ExportToFile();
    void DblClickRecord(QListWidgetItem *item);
    void ActionFinished(int index);
    void InsertWait();
    void SaveFile();
    void TimerOut();
    // Replaces the list by the rows of `path` (also the reload entry point of
    // the main window, which saves right afterwards).
    void LoadFile(QString path);

private:
    QListWidgetItem *newRow(const QString &text, bool pauseIcon);
    int takeId();
    int rowOfId(int id) const;
    // Emits DelRecord for a row about to go; when its report was the one the
    // tab waits for, queues a stand-in so playback does not hang.
    void forgetRow(QListWidgetItem *item);
    void queueItems(int id, const QList<TextPlayState::Item> &items);
    void startSaveTimer();
    void setButtonColour(QWidget *button, bool active);
    QString chooseExportFile(const QString &rowText);
    AudioExportJob::Step convertStep(const QString &in, const QString &out);
    void runExport(const QList<AudioExportJob::Step> &steps);
    void exportFinished(AudioExportJob::Result result);

    Ui::SimplePlayClass *ui;
    // Every row shows one of these two. QIcon is shared by copy, so the rows
    // hold references to one decoded image each; an icon made per row would
    // decode its own 64x64 image (16 KiB) as soon as the list is laid out.
    const QIcon m_textIcon;
    const QIcon m_waitIcon;
    RowIdCounter m_audioIndex;
    TextPlayState m_play;
    QTimer *m_saveTimer;
    QPointer<AudioExportJob> m_export;
    QPointer<QProgressDialog> m_exportProgress;
    SaveFailureNotice m_saveFailure;
};
