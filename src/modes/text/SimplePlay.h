#pragma once

#include "modes/ModePage.h"
#include "modes/text/TextExport.h"
#include "modes/text/TextListModel.h"
#include "modes/text/TextPlayer.h"

#include <QList>
#include <QString>

#include <memory>

class QTimer;

namespace Ui {
class SimplePlayClass;
}

// The text tab: an ordered list of texts and pause rows, spoken once or in a
// loop through the speech worker, kept in SimpleMode.xml in the data dir.
// The list is a TextListModel and its playback a TextPlayer; the tab shows
// and edits them.
class SimplePlay : public ModePage
{
    Q_OBJECT

public:
    // Shows `player` and its list when given (they must outlive the tab; the
    // owner wires its speech items); else a list and player of its own, whose
    // speech items and music requests the tab's signals pass on, and a stop
    // request of its own. `saves` is the gate a restore closes (see ModePage).
    explicit SimplePlay(int base, QWidget *parent = nullptr, Qt::WindowFlags flags = {},
                        TextPlayer *player = nullptr, SaveGate *saves = nullptr);
    ~SimplePlay() override;

    // Appends a row (the caller trims the text); its id comes from the counter.
    bool AddRecord(const QString &text);

    PlayState playState() const override { return m_player->state(); }
    // True while no item of this tab awaits its finish report.
    bool isReady() const { return m_player->isReady(); }
    TextListModel *model() const { return m_model; }
    TextPlayer *player() const { return m_player; }

    // Export of the spoken rows to an audio file chosen by the operator. It
    // runs in the background behind a progress dialog that can cancel it; the
    // result is shown once ffmpeg has finished.
    void ExportOneItem();
    void ExportMultiItems(const QList<int> &rows);

public slots:
    void ProcessPlayButton();
    bool Pause() override;
    bool Play() override;
    void PlaySelect();
    // 查看读音 of the current row; pause rows are not spoken and show nothing.
    void ShowRowReading();
    void DelTmpPlay();
    void DelAll();
    void ExportToFile();
    void DblClickRecord(const QModelIndex &index);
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
    int currentRow() const;
    // Makes `row` the current row and the only one selected.
    void setCurrentRow(int row);
    QList<int> selectedRows() const;
    void moveCurrentRow(int step);
    void showLamps();

    std::unique_ptr<StopRequest> m_ownStop; // built alone: what the own player's pause raises
    Ui::SimplePlayClass *ui;
    TextPlayer *m_player;
    TextListModel *m_model;
    TextExport *m_export;
};
