#pragma once

#include "modes/ModePage.h"
#include "modes/price/PriceListModel.h"
#include "modes/price/PriceReader.h"

#include <QString>

class PriceCellDelegate;
class QPushButton;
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
// The rows live in a PriceListModel, which the table view shows and edits.
class PriceMode : public ModePage
{
    Q_OBJECT

public:
    // Shows `reader` and its list when given (they must outlive the tab; the
    // owner wires its speech items); else a list and reader of its own, whose
    // speech items and music requests the tab's signals pass on, and a stop
    // request of its own. `saves` is the gate a restore closes (see ModePage).
    explicit PriceMode(int base, QWidget *parent = nullptr, PriceReader *reader = nullptr,
                       SaveGate *saves = nullptr);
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
    PriceListModel *model() const { return m_model; }
    PriceReader *reader() const { return m_reader; }
    PlayState playState() const override { return m_reader->state(); }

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
    // 查看读音 of the current row: the sentence it is read as (a goods row with
    // its price in spoken form); pause rows show nothing.
    void ShowRowReading();
    void ProcessTableDoubleClick(int row, int column);
    void ProcessTableCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn);
    void PriceEnter(QWidget *editor);
    // Ctrl+Z: puts back the rows of the last deletion where they were.
    void undoDelete();
    void moveRowUp();
    void moveRowDown();

private:
    enum Column {
        CheckColumn = PriceListModel::CheckColumn,
        NameColumn = PriceListModel::NameColumn,
        PriceColumn = PriceListModel::PriceColumn,
        UnitColumn = PriceListModel::UnitColumn,
        IndexColumn = PriceListModel::IndexColumn
    };

    bool isRowChecked(int row) const;
    int currentRow() const;
    QString finishEditor(int row, int column);
    void finishEditors(int row);
    void moveCurrentRow(int step);
    void selectAndFocus(int row);
    void showLamps();

    std::unique_ptr<StopRequest> m_ownStop; // built alone: what the own reader's pause raises
    Ui::PriceModeClass *ui;
    PriceReader *m_reader;
    PriceListModel *m_model;
    PriceCellDelegate *m_delegate = nullptr;
    // Set while playback moves the current row, which is no edit of the table.
    bool m_movingForReading = false;
};
