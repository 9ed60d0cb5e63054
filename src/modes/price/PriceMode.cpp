/*
 * Builds the price tab around a table view showing a PriceListModel, and around a PriceReader that
 * holds the play state and reads the rows. The tab either builds its own model, reader and stop
 * request, or shows a reader handed in, whose owner then saves the list. Edits go through the
 * model directly or through price and unit editors opened by the cell delegate. Every path that
 * reads, saves, moves, deletes or reloads rows first closes those editors so the model holds what
 * was typed. The playback slots only forward to the reader, and the reader's signals are
 * re-emitted as the tab's own.
 */
#include "modes/price/PriceMode.h"

#include "common/AppPaths.h"
#include "common/StopRequest.h"
#include "common/SystemCodec.h"
#include "core/ParseWaitTime.h"
#include "log/Log.h"
#include "modes/price/PriceCellDelegate.h"
#include "modes/price/PriceReader.h"
#include "modes/price/PriceTableView.h"
#include "widgets/GetEditString.h"
#include "widgets/SelectWaitTimeDialog.h"

#include "ui_PriceMode.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>

namespace {
// The model is parented to `owner` rather than to the reader, so the reader does not own it.
PriceReader *ownReader(int base, StopRequest &stop, QObject *owner)
{
    return new PriceReader(base, new PriceListModel(owner), stop, owner);
}
} // namespace

// Members initialise in declaration order (m_ownStop, ui, m_reader, m_model), so *m_ownStop exists
// before ownReader() takes a reference to it, and m_model is read from a reader that is already
// built.
PriceMode::PriceMode(int base, QWidget *parent, PriceReader *reader, SaveGate *saves)
    : ModePage(Mode::Price, parent, {}, saves), m_ownStop(reader ? nullptr : std::make_unique<StopRequest>()),
      ui(new Ui::PriceModeClass), m_reader(reader ? reader : ownReader(base, *m_ownStop, this)),
      m_model(m_reader->model())
{
    ui->setupUi(this);

    PriceTableView *table = ui->tableWidget;
    table->setModel(m_model);
    m_delegate = table->cellDelegate();

    connect(table, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { ProcessTableDoubleClick(index.row(), index.column()); });
    // A second currentChanged connection further down feeds the reader, so each change of the
    // current cell reaches both handlers.
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                ProcessTableCellChanged(current.row(), current.column(), previous.row(), previous.column());
            });
    connect(m_delegate, &PriceCellDelegate::priceEntered, this, &PriceMode::PriceEnter);
    connect(ui->pushButton_play, &QPushButton::clicked, this, &PriceMode::StartReading);
    connect(ui->pushButton_pause, &QPushButton::clicked, this, &PriceMode::Pause);

    // Hooks the page's list keys to deleting the current row and undoing the last deletion.
    installListKeys([this] { DelItem(); }, [this] { undoDelete(); });

    struct ActionSpec
    {
        const char *text;
        const char *icon;
        void (PriceMode::*slot)();
    };
    const ActionSpec actions[] = {
        {"删除选中行", ":/image/del.png", &PriceMode::DelItem},
        {"删除所有行", ":/image/delall.png", &PriceMode::DelAll},
        {"插入报价", ":/image/addline.png", &PriceMode::InsertRow},
        {"插入文字", ":/image/addline.png", &PriceMode::InsertTextRow},
        {"插入延时", ":/image/wait.png", &PriceMode::InsertWait},
        {"上移", nullptr, &PriceMode::moveRowUp},
        {"下移", nullptr, &PriceMode::moveRowDown},
        {"查看读音", ":/image/simple.png", &PriceMode::ShowRowReading},
    };
    for (const ActionSpec &spec : actions) {
        // An entry without a resource icon gets the up arrow only if its slot is moveRowUp; any
        // other iconless entry gets the down arrow.
        const QIcon icon =
            spec.icon ? QIcon(QString::fromLatin1(spec.icon))
                      : style()->standardIcon(spec.slot == &PriceMode::moveRowUp ? QStyle::SP_ArrowUp
                                                                                 : QStyle::SP_ArrowDown);
        auto *action = new QAction(icon, QString::fromUtf8(spec.text), table);
        connect(action, &QAction::triggered, this, spec.slot);
        table->addAction(action);
    }
    // The actions added to the table are shown as its right-click menu.
    table->setContextMenuPolicy(Qt::ActionsContextMenu);

    // The view and the reader share the current row and the loop.
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { m_reader->setCurrentRow(current.row()); });
    // Rows the reader moves to are selected through selectAndFocus, which marks the move as
    // playback rather than an edit.
    connect(m_reader, &PriceReader::currentRowChanged, this, &PriceMode::selectAndFocus);
    // The reader emits aboutToRead before it takes a goods row's price and unit, so any open
    // editor on that row is committed first.
    connect(m_reader, &PriceReader::aboutToRead, this, &PriceMode::finishEditors);
    ui->checkBox_recycle->setChecked(m_reader->loop());
    connect(ui->checkBox_recycle, &QCheckBox::toggled, m_reader, &PriceReader::setLoop);
    connect(m_reader, &PriceReader::loopChanged, ui->checkBox_recycle, &QCheckBox::setChecked);
    connect(m_reader, &PriceReader::lampsChanged, this, &PriceMode::showLamps);
    // What the list asks of the worker and the music is the tab's to pass on.
    connect(m_reader, &PriceReader::OutAudio, this, &PriceMode::OutAudio);
    connect(m_reader, &PriceReader::StartPlay, this, &PriceMode::StartPlay);
    connect(m_reader, &PriceReader::PlayMusic, this, &PriceMode::PlayMusic);
    connect(m_reader, &PriceReader::PauseMusic, this, &PriceMode::PauseMusic);
    connect(m_reader, &PriceReader::MusicSmaller, this, &PriceMode::MusicSmaller);
    connect(m_reader, &PriceReader::MusicNormal, this, &PriceMode::MusicNormal);
    // Only a list of its own is saved by this tab's timer; a reader handed in is saved by its
    // owner.
    if (!reader)
        connect(m_model->saveTimer(), &QTimer::timeout, this, &PriceMode::TimerOut);
    // Sets the lamps to the reader's state once, since lampsChanged fires only on a change.
    showLamps();

    if (!reader) {
        AppPaths::ensureDataDir();
        LoadFile(filePath());
    } else if (m_reader->currentRow() >= 0) {
        // A reader handed in may already be partway through the list; the view starts on the row
        // it is at.
        table->selectRow(m_reader->currentRow());
    }
}

PriceMode::~PriceMode()
{
    // A list of its own is saved as the tab goes; a reader's owner saves its list.
    if (m_reader->parent() == this) {
        m_saveFailure.setQuiet(true);
        SaveFile();
        // It goes before the stop request it was given.
        delete m_reader;
    }
    delete ui;
}

// ---------------------------------------------------------------- table rows

int PriceMode::currentRow() const
{
    // -1 when the view has no current index.
    return ui->tableWidget->currentIndex().row();
}

void PriceMode::selectAndFocus(int row)
{
    // selectRow changes the current index synchronously, so ProcessTableCellChanged runs while
    // this flag is still set.
    m_movingForReading = true;
    ui->tableWidget->selectRow(row);
    m_movingForReading = false;
    // Playback moves on by itself, also while the operator works on another
    // tab; only take the keyboard when this tab is on screen.
    if (isVisible())
        ui->tableWidget->setFocus();
}

void PriceMode::AddPriceRow(const QString &name, const QString &price, const QString &unit)
{
    qDebug("current cnt = %d, name: %s, price: %s, unit: %s", m_model->size(), sys(name).constData(),
           sys(price).constData(), sys(unit).constData());
    // Appends at index size(); the explicit scheduleSave restarts the one-second delay.
    m_model->insertRecord(m_model->size(), PriceRecord::goods(name, price, unit));
    m_model->scheduleSave();
}

void PriceMode::AddTextRow(const QString &text)
{
    m_model->insertRecord(m_model->size(), PriceRecord::textRow(text));
}

void PriceMode::InsertRow()
{
    // Inserts below the current row, or at row 0 when there is none (-1 + 1), and selects where
    // the model actually put it.
    const int row = m_model->insertRecord(currentRow() + 1, PriceRecord{});
    ui->tableWidget->selectRow(row);
}

void PriceMode::InsertTextRow()
{
    const int row = m_model->insertRecord(currentRow() + 1, PriceRecord::textRow(QString()));
    ui->tableWidget->selectRow(row);
}

void PriceMode::InsertWait()
{
    auto *dialog = new SelectWaitTimeDialog(this);
    if (dialog->exec() == QDialog::Accepted) {
        // Builds the pause-row text from the chosen number and unit; the double-click handler
        // refuses to edit any text that ParseWaitTime accepts.
        const QString text =
            QStringLiteral("延时") + QString::number(dialog->GetWaitTime()) + dialog->GetUnit();
        const int row = m_model->insertRecord(currentRow() + 1, PriceRecord::textRow(text));
        ui->tableWidget->selectRow(row);
        m_model->scheduleSave();
    }
    delete dialog;
}

void PriceMode::DelItem()
{
    const int row = currentRow();
    if (!m_model->isValidRow(row))
        return;
    // An editor open on the row holds a value the model has not seen yet.
    finishEditors(row);
    // A one-row batch, so undoDelete puts back exactly this row.
    m_model->deleteRows({row});
}

void PriceMode::DelAll()
{
    if (!confirmDeleteAll())
        return;
    QList<int> rows;
    // Every row goes into one batch, so a single undo restores the whole list.
    for (int row = 0; row < m_model->size(); ++row) {
        finishEditors(row);
        rows << row;
    }
    m_model->deleteRows(rows);
    m_model->scheduleSave();
}

void PriceMode::undoDelete()
{
    const int last = m_model->undoDelete();
    // -1 means there was nothing to undo, and the selection is left alone.
    if (last >= 0)
        ui->tableWidget->selectRow(last);
}

void PriceMode::moveRowUp()
{
    moveCurrentRow(-1);
}

void PriceMode::moveRowDown()
{
    moveCurrentRow(+1);
}

void PriceMode::moveCurrentRow(int step)
{
    const int row = currentRow();
    // Row 0 moved up or the last row moved down fails this check and does nothing; editors on both
    // rows are closed before the swap so typed values move with their rows.
    if (!m_model->isValidRow(row) || !m_model->isValidRow(row + step))
        return;
    finishEditors(row);
    finishEditors(row + step);
    m_model->moveRow(row, step);
    ui->tableWidget->selectRow(row + step);
}

void PriceMode::finishEditors(int row)
{
    // Text rows have no price or unit editor.
    if (m_model->isTextRow(row))
        return;
    FinishPriceEdit(row);
    FinishUnitEdit(row);
}

// ---------------------------------------------------------------- editing

void PriceMode::ProcessTableDoubleClick(int row, int column)
{
    QTableView *table = ui->tableWidget;
    if (!m_model->isValidRow(row))
        return;

    if (m_model->isTextRow(row) && column >= NameColumn) {
        const QString text = m_model->at(row).text;
        // Pause rows are not edited by double-click.
        if (ParseWaitTime(text, nullptr))
            return;
        auto *dialog = new GetEditString(text, this);
        // exec() runs an event loop in which the list may be reloaded or the row deleted, so the
        // row is checked again before writing.
        if (dialog->exec() == QDialog::Accepted && m_model->isTextRow(row)) {
            m_model->setText(row, dialog->GetText());
            m_model->scheduleSave();
        }
        table->selectRow(row);
        delete dialog;
        return;
    }

    if (column != PriceColumn && column != UnitColumn) {
        // The name is edited in its cell by the table's own editor, which a
        // save does not close: no reason to hold the save.
        return;
    }
    const QModelIndex index = m_model->index(row, column);
    // An editor is already open on this cell.
    if (table->indexWidget(index))
        return;
    if (QWidget *editor = m_delegate->openEditor(table, index)) {
        editor->setFocus();
        // The hold keeps SaveFile, which closes every editor, from firing while the operator
        // types.
        m_model->holdSave();
    }
}

void PriceMode::ProcessTableCellChanged(int, int, int previousRow, int previousColumn)
{
    // Worked out before FinishPriceEdit or FinishUnitEdit closes the editor; afterwards
    // indexWidget would no longer find it.
    const bool editorClosed = (previousColumn == PriceColumn || previousColumn == UnitColumn) &&
                              m_model->isValidRow(previousRow) &&
                              ui->tableWidget->indexWidget(m_model->index(previousRow, previousColumn));
    if (previousColumn == PriceColumn)
        FinishPriceEdit(previousRow);
    else if (previousColumn == UnitColumn)
        FinishUnitEdit(previousRow);
    // Reading the list moves the current row at every sentence, all day; such
    // a move is no edit and schedules no save, unless it closed an editor or
    // ends the hold an open editor put on the save.
    if (!m_movingForReading || editorClosed || m_model->saveHeld())
        m_model->scheduleSave();
}

void PriceMode::PriceEnter(QWidget *editor)
{
    QTableView *table = ui->tableWidget;
    const int row = currentRow();
    if (row >= 0)
        table->selectRow(row);
    table->setFocus();
    // Selecting the row normally moves the current cell off the price and so
    // closes the editor; make sure of it when the header is scrolled so that
    // the first visible column is the price itself.
    for (int r = 0; r < m_model->size(); ++r) {
        if (table->indexWidget(m_model->index(r, PriceColumn)) == editor) {
            FinishPriceEdit(r);
            break;
        }
    }
    m_model->scheduleSave();
}

QString PriceMode::finishEditor(int row, int column)
{
    // An invalid row, such as -1 when nothing is current, gives an empty string.
    if (!m_model->isValidRow(row))
        return QString();
    const QModelIndex index = m_model->index(row, column);
    // The delegate writes the editor's text into the model and closes it; the model is then read
    // back rather than the editor.
    m_delegate->finishEditor(ui->tableWidget, index);
    const PriceRecord &record = m_model->at(row);
    // Any column other than the price returns the unit.
    return column == PriceColumn ? record.price : record.unit;
}

QString PriceMode::FinishPriceEdit(int row)
{
    return finishEditor(row, PriceColumn);
}

QString PriceMode::FinishUnitEdit(int row)
{
    return finishEditor(row, UnitColumn);
}

// ---------------------------------------------------------------- price.xml

void PriceMode::TimerOut()
{
    SaveFile();
}

void PriceMode::SaveFile()
{
    // While the gate is held nothing is written, and open editors stay open.
    if (saveGate().held())
        return;
    // Saving closes every open editor, also on a row not yet named.
    for (int row = 0; row < m_model->size(); ++row)
        finishEditors(row);
    // The reader writes the file, leaving out goods rows whose name is still null; the outcome
    // goes to m_saveFailure.
    m_saveFailure.saved(m_reader->saveFile(filePath()));
}

void PriceMode::LoadFile(QString path)
{
    // Open editors belong to rows that are about to go.
    for (int row = 0; row < m_model->size(); ++row)
        finishEditors(row);
    // The reader resets the model before parsing, so editors must be closed before that point.
    m_reader->loadFile(path);
}

// ---------------------------------------------------------------- playback

bool PriceMode::Play()
{
    return m_reader->play();
}

bool PriceMode::StartReading()
{
    return m_reader->startReading();
}

bool PriceMode::Pause()
{
    return m_reader->pause();
}

void PriceMode::PauseUnderTimerMode()
{
    m_reader->pauseUnderTimerMode();
}

void PriceMode::ActionFinished(int index)
{
    // The reader maps `index` back to its row through the speech indices stored in the model.
    m_reader->actionFinished(index);
}

void PriceMode::StartTimerModeControl()
{
    m_reader->startTimerModeControl();
}

void PriceMode::StopTimerModeControl()
{
    m_reader->stopTimerModeControl();
}

void PriceMode::ShowRowReading()
{
    // An empty result (an invalid row, empty text, or a sentence that is not spoken) shows
    // nothing; rowReading also triggers aboutToRead, so open editors on the row are committed
    // first.
    const QString sentence = m_reader->rowReading(currentRow());
    if (!sentence.isEmpty())
        emit ShowReading(sentence);
}

void PriceMode::showLamps()
{
    // Mirrors the reader's two lamp flags onto the buttons; showLamps runs on each lampsChanged.
    setButtonLit(ui->pushButton_play, m_reader->playLit());
    setButtonLit(ui->pushButton_pause, m_reader->pauseLit());
}
