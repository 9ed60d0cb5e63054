#pragma once

#include "core/IndexCounter.h"
#include "modes/DeletedRows.h"
#include "modes/ModePage.h"
#include "modes/text/TextExport.h"
#include "modes/text/TextPlayState.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>

class QListWidgetItem;
class QTimer;

namespace Ui {
class SimplePlayClass;
}

// The text tab: an ordered list of texts and pause rows, spoken once or in a
// loop through the speech worker, kept in SimpleMode.xml in the data dir.
// The tab never plays sound itself: it queues items with OutAudio and moves on
// when the worker's finish report comes back to ActionFinished.
class SimplePlay : public ModePage
{
    Q_OBJECT

public:
    explicit SimplePlay(int base, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~SimplePlay() override;

    // Appends a row (the caller trims the text); its id comes from the counter.
    bool AddRecord(const QString &text);

    PlayState playState() const { return m_play.state(); }
    // True while no item of this tab awaits its finish report.
    bool isReady() const { return m_play.ready(); }

    // Export of the spoken rows to an audio file chosen by the operator. It
    // runs in the background behind a progress dialog that can cancel it; the
    // result is shown once ffmpeg has finished.
    void ExportOneItem();
    void ExportMultiItems(const QList<QListWidgetItem *> &items);

public slots:
    void ProcessPlayButton();
    bool Pause() override;
    bool Play() override;
    void PlaySelect();
    void DelTmpPlay();
    void DelAll();
    void ExportToFile();
    void DblClickRecord(QListWidgetItem *item);
    void ActionFinished(int index) override;
    void InsertWait();
    // Ctrl+Z: puts back the rows of the last deletion where they were.
    void undoDelete();
    void moveRowUp();
    void moveRowDown();
    void SaveFile() override;
    void TimerOut();
    // Replaces the list by the rows of `path` (also the reload entry point of
    // the main window, which saves right afterwards).
    void LoadFile(QString path) override;

private:
    QListWidgetItem *newRow(const QString &text, bool pauseIcon);
    int takeId();
    int rowOfId(int id) const;
    // Emits DelRecord for a row about to go; when its report was the one the
    // tab waits for, queues a stand-in so playback does not hang.
    void forgetRow(QListWidgetItem *item);
    void queueItems(int id, const QList<TextPlayState::Item> &items);
    void startSaveTimer();
    void moveCurrentRow(int step);

    Ui::SimplePlayClass *ui;
    // Every row shows one of these two. QIcon is shared by copy, so the rows
    // hold references to one decoded image each; an icon made per row would
    // decode its own 64x64 image (16 KiB) as soon as the list is laid out.
    const QIcon m_textIcon;
    const QIcon m_waitIcon;
    IndexCounter m_audioIndex;
    TextPlayState m_play;
    QTimer *m_saveTimer;
    TextExport *m_export;
    DeletedRows<QString> m_deleted;
};
