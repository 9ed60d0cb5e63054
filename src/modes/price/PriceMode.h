#pragma once

#include "core/IndexCounter.h"
#include "modes/DeletedRows.h"
#include "modes/ModePage.h"
#include "modes/price/PriceList.h"

#include <QString>

class QCheckBox;
class QPushButton;
class QTableWidgetItem;
class QTimer;

namespace Ui {
class PriceModeClass;
}

// The price tab: an ordered table of goods rows (name, unit price, unit), text
// rows and pause rows, stored in price.xml and read aloud row by row, once or
// in a loop, or over and over while a price task of timer mode runs.
//
// Every row is one speech item; the worker's finish report for it (routed back
// by the index range starting at `base`) moves playback on to the next row.
// The rows live in a PriceList; the table is drawn from it, and what the
// operator types into a cell is written back to it.
class PriceMode : public ModePage
{
    Q_OBJECT

public:
    explicit PriceMode(int base, QWidget *parent = nullptr);
    ~PriceMode() override;

    // Appends a goods row, or a text or pause row.
    void AddPriceRow(const QString &name, const QString &price, const QString &unit);
    void AddTextRow(const QString &text);

    // Close the price or unit editor of a row if one is open and return that
    // cell's text (empty when the cell is empty). Playback and saving read the
    // price and unit of a goods row only through these.
    QString FinishPriceEdit(int row);
    QString FinishUnitEdit(int row);

    void PauseUnderTimerMode();

public slots:
    // Issues the current row (row 0 when there is none); false when that row
    // cannot be read or the table is empty.
    bool Play() override;
    // Starts reading at the current row like Play, passing over rows that
    // cannot be read or are unticked; the play button and a price task of
    // timer mode start here. False when no row can be read.
    bool StartReading();
    bool Pause() override;
    void ActionFinished(int index) override;
    void StartTimerModeControl();
    void StopTimerModeControl();

    void LoadFile(QString path) override;
    void SaveFile() override;
    void TimerOut();

    void DelItem();
    void DelAll();
    void InsertRow();
    void InsertTextRow();
    void InsertWait();
    void ProcessTableDoubleClick(int row, int column);
    void ProcessTableCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn);
    void PriceEnter();
    // Ctrl+Z: puts back the rows of the last deletion where they were.
    void undoDelete();
    void moveRowUp();
    void moveRowDown();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum Column { CheckColumn = 0, NameColumn = 1, PriceColumn = 2, UnitColumn = 3, IndexColumn = 4 };

    bool isTextRow(int row) const;
    bool isRowChecked(int row) const;
    // Draws model row `row` into a new table row at the same position.
    void showRow(int row);
    int insertRecord(int row, const PriceRecord &record);
    void removeRowAt(int row);
    void clearRows();
    int rowOfCheckBox(const QWidget *box) const;
    void takeCellEdit(QTableWidgetItem *item);
    void showSpeechIndices();
    void finishEditors(int row);
    void moveCurrentRow(int step);
    bool saveHeld() const;
    void selectAndFocus(int row);
    void stopPlayback(bool cutSpeech);
    // Plays the first ticked row that can be read among `count` rows from
    // `first` on, wrapping at the end of the table; logs as `caller`.
    bool readOn(int first, int count, const char *caller);
    void restartSaveTimer(int ms);
    void fitColumns();

    Ui::PriceModeClass *ui;
    QTimer *m_saveTimer;
    int m_lastTableWidth = 0;

    PriceList m_rows;
    DeletedRows<PriceRecord> m_deleted;
    // Set while the table is drawn from m_rows.
    bool m_drawing = false;

    IndexCounter m_audioIndex;
    PlayState m_playState = PlayState::Stopped;
    bool m_ready = true;
    bool m_timerControl = false;
    bool m_needBreak = false;
    // Set while playback moves the current row, which is no edit of the table.
    bool m_movingForReading = false;
};
