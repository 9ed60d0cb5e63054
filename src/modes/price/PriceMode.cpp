#include "modes/price/PriceMode.h"

#include "common/AppPaths.h"
#include "common/Globals.h"
#include "common/SystemCodec.h"
#include "common/XmlFile.h"
#include "core/AppSettings.h"
#include "core/ParseWaitTime.h"
#include "log/Log.h"
#include "modes/price/PriceCellDelegate.h"
#include "modes/price/PriceColumnFit.h"
#include "modes/price/PriceEditRules.h"
#include "modes/price/PriceFile.h"
#include "modes/price/PriceSentence.h"
#include "widgets/GetEditString.h"
#include "widgets/SelectWaitTimeDialog.h"

#include "ui_PriceMode.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>

namespace {
// While a price or unit editor is open the save is held off, because saving
// closes every open editor under the operator's hands; leaving the cell
// brings the save back to one second.
constexpr int kSaveDelayMs = 1000;
constexpr int kSaveHoldMs = 1000000;

bool musicFollowsAnnouncements()
{
    return AppSettings::instance().musicFollowsAnnouncements();
}

// Log lines of the reading loop carry the name of the slot that runs it.
#define PRICE_LOG(level, function, format, ...)                                                              \
    WriteLog((level), "[%s(%d):%s() ] " format, LogFileName(__FILE__), __LINE__,                             \
             function __VA_OPT__(, ) __VA_ARGS__)

bool musicLoweredWhileSpeaking()
{
    return AppSettings::instance().musicLoweredWhileSpeaking();
}
} // namespace

PriceMode::PriceMode(int base, QWidget *parent)
    : ModePage(Mode::Price, parent), ui(new Ui::PriceModeClass), m_saveTimer(new QTimer(this)),
      m_audioIndex(base, Modes::kIndexRange)
{
    ui->setupUi(this);
    ui->checkBox_recycle->setChecked(true);

    QTableWidget *table = ui->tableWidget;
    m_lastTableWidth = table->width();

    table->setColumnCount(5);
    table->setHorizontalHeaderLabels({QStringLiteral(" "), QStringLiteral("物品名称"),
                                      QStringLiteral("单价（元）"), QStringLiteral("单位"),
                                      QStringLiteral("index")});
    table->hideColumn(IndexColumn);
    // The check box column is narrower than the style's default minimum.
    table->horizontalHeader()->setMinimumSectionSize(PriceColumnFit::kCheckColumn);
    auto *noInPlaceEditor = new PriceCellDelegate(table);
    for (int column : {CheckColumn, PriceColumn, UnitColumn, IndexColumn})
        table->setItemDelegateForColumn(column, noInPlaceEditor);

    connect(table, &QTableWidget::cellDoubleClicked, this, &PriceMode::ProcessTableDoubleClick);
    connect(table, &QTableWidget::currentCellChanged, this, &PriceMode::ProcessTableCellChanged);
    connect(table, &QTableWidget::itemChanged, this, &PriceMode::takeCellEdit);
    // Rows added or removed on the table by anyone but this page (a test, an
    // accessibility tool) are followed, so the model never drifts from what
    // the operator sees.
    connect(table->model(), &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                if (m_drawing)
                    return;
                for (int row = last; row >= first; --row) {
                    if (m_rows.isValidRow(row))
                        m_rows.take(row);
                }
            });
    connect(table->model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                if (m_drawing)
                    return;
                for (int row = first; row <= last; ++row)
                    m_rows.insert(row, PriceRecord{});
            });
    connect(ui->pushButton_play, &QPushButton::clicked, this, &PriceMode::StartReading);
    connect(ui->pushButton_pause, &QPushButton::clicked, this, &PriceMode::Pause);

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
        const QIcon icon =
            spec.icon ? QIcon(QString::fromLatin1(spec.icon))
                      : style()->standardIcon(spec.slot == &PriceMode::moveRowUp ? QStyle::SP_ArrowUp
                                                                                 : QStyle::SP_ArrowDown);
        auto *action = new QAction(icon, QString::fromUtf8(spec.text), table);
        connect(action, &QAction::triggered, this, spec.slot);
        table->addAction(action);
    }
    table->setContextMenuPolicy(Qt::ActionsContextMenu);

    m_saveTimer->setObjectName(QStringLiteral("m_saveTimer"));
    m_saveTimer->setSingleShot(true);
    connect(m_saveTimer, &QTimer::timeout, this, &PriceMode::TimerOut);

    setButtonLit(ui->pushButton_play, false);
    setButtonLit(ui->pushButton_pause, false);
    table->setRowCount(0);

    AppPaths::ensureDataDir();
    LoadFile(filePath());
}

PriceMode::~PriceMode()
{
    m_saveFailure.setQuiet(true);
    SaveFile();
    delete ui;
}

// ---------------------------------------------------------------- table rows

bool PriceMode::isTextRow(int row) const
{
    return m_rows.isValidRow(row) && m_rows.at(row).isText;
}

bool PriceMode::isRowChecked(int row) const
{
    return !m_rows.isValidRow(row) || m_rows.at(row).checked;
}

void PriceMode::showRow(int row)
{
    // The table is the picture of m_rows: its own change signals must not
    // write back what is being drawn.
    const QScopedValueRollback<bool> drawing(m_drawing, true);
    QTableWidget *table = ui->tableWidget;
    const PriceRecord &record = m_rows.at(row);
    table->insertRow(row);

    auto *box = new QCheckBox;
    box->setChecked(record.checked);
    connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
        const int at = rowOfCheckBox(box);
        if (at < 0 || m_drawing)
            return;
        m_rows.setChecked(at, on);
        restartSaveTimer(kSaveDelayMs);
    });
    table->setCellWidget(row, CheckColumn, box);

    if (record.isText) {
        table->setSpan(row, NameColumn, 1, 3);
        auto *item = new QTableWidgetItem(record.text);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, NameColumn, item);
        return;
    }
    // A goods row whose name was never typed has no name cell at all.
    if (!record.name.isNull())
        table->setItem(row, NameColumn, new QTableWidgetItem(record.name));
    if (!record.price.isNull())
        table->setItem(row, PriceColumn, new QTableWidgetItem(record.price));
    if (!record.unit.isNull())
        table->setItem(row, UnitColumn, new QTableWidgetItem(record.unit));
}

int PriceMode::rowOfCheckBox(const QWidget *box) const
{
    const QTableWidget *table = ui->tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->cellWidget(row, CheckColumn) == box)
            return row;
    }
    return -1;
}

int PriceMode::insertRecord(int row, const PriceRecord &record)
{
    row = m_rows.insert(row, record);
    showRow(row);
    return row;
}

void PriceMode::removeRowAt(int row)
{
    const QScopedValueRollback<bool> drawing(m_drawing, true);
    m_rows.take(row);
    ui->tableWidget->removeRow(row);
}

void PriceMode::clearRows()
{
    const QScopedValueRollback<bool> drawing(m_drawing, true);
    m_rows.clear();
    QTableWidget *table = ui->tableWidget;
    for (int row = table->rowCount() - 1; row >= 0; --row)
        table->removeRow(row);
}

void PriceMode::takeCellEdit(QTableWidgetItem *item)
{
    if (m_drawing || !item)
        return;
    const int row = item->row();
    if (!m_rows.isValidRow(row))
        return;
    switch (item->column()) {
    case NameColumn:
        if (m_rows.at(row).isText)
            m_rows.setText(row, item->text());
        else
            m_rows.setName(row, item->text());
        break;
    case PriceColumn:
        m_rows.setPrice(row, item->text());
        break;
    case UnitColumn:
        m_rows.setUnit(row, item->text());
        break;
    default:
        return;
    }
    // A name confirmed with Enter leaves the cell where it is, so no move of
    // the current cell would schedule the save; the edit itself does. An
    // editor still open elsewhere keeps its hold on the save.
    if (!saveHeld())
        restartSaveTimer(kSaveDelayMs);
}

bool PriceMode::saveHeld() const
{
    return m_saveTimer->isActive() && m_saveTimer->interval() == kSaveHoldMs;
}

void PriceMode::selectAndFocus(int row)
{
    m_movingForReading = true;
    ui->tableWidget->selectRow(row);
    m_movingForReading = false;
    // Playback moves on by itself, also while the operator works on another
    // tab; only take the keyboard when this tab is on screen.
    if (isVisible())
        ui->tableWidget->setFocus();
}

void PriceMode::restartSaveTimer(int ms)
{
    m_saveTimer->start(ms);
}

void PriceMode::AddPriceRow(const QString &name, const QString &price, const QString &unit)
{
    qDebug("current cnt = %d, name: %s, price: %s, unit: %s", m_rows.size(), sys(name).constData(),
           sys(price).constData(), sys(unit).constData());
    insertRecord(m_rows.size(), PriceRecord::goods(name, price, unit));
    restartSaveTimer(kSaveDelayMs);
}

void PriceMode::AddTextRow(const QString &text)
{
    insertRecord(m_rows.size(), PriceRecord::textRow(text));
}

void PriceMode::InsertRow()
{
    const int row = insertRecord(ui->tableWidget->currentRow() + 1, PriceRecord{});
    ui->tableWidget->selectRow(row);
}

void PriceMode::InsertTextRow()
{
    const int row = insertRecord(ui->tableWidget->currentRow() + 1, PriceRecord::textRow(QString()));
    ui->tableWidget->selectRow(row);
}

void PriceMode::InsertWait()
{
    auto *dialog = new SelectWaitTimeDialog(this);
    if (dialog->exec() == QDialog::Accepted) {
        const QString text =
            QStringLiteral("延时") + QString::number(dialog->GetWaitTime()) + dialog->GetUnit();
        const int row = insertRecord(ui->tableWidget->currentRow() + 1, PriceRecord::textRow(text));
        ui->tableWidget->selectRow(row);
        restartSaveTimer(kSaveDelayMs);
    }
    delete dialog;
}

void PriceMode::DelItem()
{
    const int row = ui->tableWidget->currentRow();
    if (!m_rows.isValidRow(row))
        return;
    // An editor open on the row holds a value the model has not seen yet.
    finishEditors(row);
    m_deleted.push({{row, m_rows.at(row)}});
    removeRowAt(row);
    restartSaveTimer(kSaveDelayMs);
}

void PriceMode::DelAll()
{
    if (!confirmDeleteAll())
        return;
    QList<DeletedRows<PriceRecord>::Row> batch;
    for (int row = 0; row < m_rows.size(); ++row) {
        finishEditors(row);
        batch << DeletedRows<PriceRecord>::Row{row, m_rows.at(row)};
    }
    m_deleted.push(batch);
    clearRows();
    restartSaveTimer(kSaveDelayMs);
}

void PriceMode::undoDelete()
{
    const auto batch = m_deleted.takeLast();
    if (batch.isEmpty())
        return;
    int last = -1;
    for (const auto &deleted : batch)
        last = insertRecord(deleted.position, deleted.value);
    ui->tableWidget->selectRow(last);
    restartSaveTimer(kSaveDelayMs);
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
    const int row = ui->tableWidget->currentRow();
    if (!m_rows.isValidRow(row) || !m_rows.isValidRow(row + step))
        return;
    finishEditors(row);
    finishEditors(row + step);
    m_rows.moveBy(row, step);
    // Drawn again from the model: the check box, the span and the cells all
    // travel with the row.
    {
        const QScopedValueRollback<bool> drawing(m_drawing, true);
        ui->tableWidget->removeRow(row);
    }
    showRow(row + step);
    ui->tableWidget->selectRow(row + step);
    restartSaveTimer(kSaveDelayMs);
}

void PriceMode::finishEditors(int row)
{
    if (isTextRow(row))
        return;
    FinishPriceEdit(row);
    FinishUnitEdit(row);
}

// ---------------------------------------------------------------- editing

void PriceMode::ProcessTableDoubleClick(int row, int column)
{
    QTableWidget *table = ui->tableWidget;
    if (row < 0 || row >= table->rowCount())
        return;

    if (isTextRow(row) && column >= NameColumn) {
        QTableWidgetItem *item = table->item(row, NameColumn);
        const QString text = item ? item->text() : QString();
        if (ParseWaitTime(text, nullptr))
            return;
        auto *dialog = new GetEditString(text, this);
        if (dialog->exec() == QDialog::Accepted) {
            if (!item) {
                item = new QTableWidgetItem;
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                table->setItem(row, NameColumn, item);
            }
            item->setText(dialog->GetText());
            restartSaveTimer(kSaveDelayMs);
        }
        table->selectRow(row);
        delete dialog;
        return;
    }

    if (column == PriceColumn && !table->cellWidget(row, PriceColumn)) {
        auto *edit = new QLineEdit;
        if (QTableWidgetItem *item = table->item(row, PriceColumn))
            edit->setText(item->text());
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(PriceEditRules::pricePattern()), edit));
        connect(edit, &QLineEdit::returnPressed, this, &PriceMode::PriceEnter);
        table->setCellWidget(row, PriceColumn, edit);
        edit->setFocus();
    } else if (column == UnitColumn && !table->cellWidget(row, UnitColumn)) {
        auto *combo = new QComboBox;
        combo->setEditable(true);
        QTableWidgetItem *item = table->item(row, UnitColumn);
        combo->addItems(PriceEditRules::unitEntries(item ? item->text() : QString()));
        if (item)
            combo->setCurrentIndex(combo->findText(item->text()));
        table->setCellWidget(row, UnitColumn, combo);
        combo->setFocus();
    } else {
        // The name is edited in its cell by the table's own editor, which a
        // save does not close: no reason to hold the save.
        return;
    }

    restartSaveTimer(kSaveHoldMs);
}

void PriceMode::ProcessTableCellChanged(int, int, int previousRow, int previousColumn)
{
    const bool editorClosed = (previousColumn == PriceColumn || previousColumn == UnitColumn) &&
                              ui->tableWidget->cellWidget(previousRow, previousColumn);
    if (previousColumn == PriceColumn)
        FinishPriceEdit(previousRow);
    else if (previousColumn == UnitColumn)
        FinishUnitEdit(previousRow);
    // Reading the list moves the current row at every sentence, all day; such
    // a move is no edit and schedules no save, unless it closed an editor or
    // ends the hold an open editor put on the save.
    if (!m_movingForReading || editorClosed || saveHeld())
        restartSaveTimer(kSaveDelayMs);
}

void PriceMode::PriceEnter()
{
    QTableWidget *table = ui->tableWidget;
    const int row = table->currentRow();
    if (row >= 0)
        table->selectRow(row);
    table->setFocus();
    // Selecting the row normally moves the current cell off the price and so
    // closes the editor; make sure of it when the header is scrolled so that
    // the first visible column is the price itself.
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->cellWidget(r, PriceColumn) == sender()) {
            FinishPriceEdit(r);
            break;
        }
    }
    restartSaveTimer(kSaveDelayMs);
}

QString PriceMode::FinishPriceEdit(int row)
{
    QTableWidget *table = ui->tableWidget;
    if (row < 0 || row >= table->rowCount())
        return QString();
    if (auto *edit = qobject_cast<QLineEdit *>(table->cellWidget(row, PriceColumn))) {
        const QString price = PriceEditRules::normalisePrice(edit->text());
        table->removeCellWidget(row, PriceColumn);
        table->setItem(row, PriceColumn, new QTableWidgetItem(price));
        return price;
    }
    return m_rows.isValidRow(row) ? m_rows.at(row).price : QString();
}

QString PriceMode::FinishUnitEdit(int row)
{
    QTableWidget *table = ui->tableWidget;
    if (row < 0 || row >= table->rowCount())
        return QString();
    if (auto *combo = qobject_cast<QComboBox *>(table->cellWidget(row, UnitColumn))) {
        const QString unit = combo->currentText().trimmed();
        table->removeCellWidget(row, UnitColumn);
        table->setItem(row, UnitColumn, new QTableWidgetItem(unit));
        return unit;
    }
    return m_rows.isValidRow(row) ? m_rows.at(row).unit : QString();
}

// ---------------------------------------------------------------- price.xml

void PriceMode::TimerOut()
{
    SaveFile();
}

void PriceMode::SaveFile()
{
    if (g_restoreDone.load())
        return;
    if (!AppPaths::ensureDataDir()) {
        WLOG(LogError, "create dir(%s) failed", sys(QDir(AppPaths::dataDir()).absolutePath()).constData());
        m_saveFailure.saved(false);
        return;
    }

    QList<PriceRecord> records;
    for (int row = 0; row < m_rows.size(); ++row) {
        // Saving closes every open editor, also on a row not yet named.
        finishEditors(row);
        const PriceRecord &record = m_rows.at(row);
        // A goods row whose name was never typed is not a row yet.
        if (!record.isText && record.name.isNull())
            continue;
        records << record;
    }

    const QString path = filePath();
    const QByteArray bytes = PriceFile::serialize(records, ui->checkBox_recycle->isChecked());
    QString error;
    const bool saved = XmlFile::writeAtomic(path, bytes, &error);
    if (!saved)
        WLOG(LogError, "write config file(%s) failed: %s", sys(path).constData(), sys(error).constData());
    m_saveFailure.saved(saved);
}

void PriceMode::LoadFile(QString path)
{
    WLOG(LogInfo, "load price mode from file(%s)", sys(path).constData());
    clearRows();
    m_deleted.clear();

    const PriceFile::Content content = PriceFile::read(path);
    switch (content.status) {
    case PriceFile::Status::OpenFailed: {
        // A first start has no list yet and takes the default rows.
        WLOG(QFileInfo::exists(path) ? LogError : LogInfo, "open file failed, filename is %s",
             sys(path).constData());
        for (const PriceRecord &r : PriceFile::defaultRecords())
            insertRecord(m_rows.size(), r);
        restartSaveTimer(kSaveDelayMs);
        return;
    }
    case PriceFile::Status::ParseFailed: {
        WLOG(LogError, "%s", "parse price.xml file failed");
        // The next save writes the empty table over the file: keep the
        // operator's damaged list where it can still be repaired by hand.
        keepDamagedFile(path);
        return;
    }
    case PriceFile::Status::NoRoot:
        WLOG(LogDebug, "%s", "no records");
        return;
    case PriceFile::Status::Ok:
        break;
    }

    if (content.recycleOn)
        ui->checkBox_recycle->setChecked(true);
    for (const PriceRecord &r : content.records) {
        insertRecord(m_rows.size(), r);
        // Goods rows as loaded are written back a second later (prices are
        // stored normalised), as they always were.
        if (!r.isText)
            restartSaveTimer(kSaveDelayMs);
    }
}

// ---------------------------------------------------------------- layout

void PriceMode::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitColumns();
}

void PriceMode::fitColumns()
{
    QTableWidget *table = ui->tableWidget;
    table->setColumnWidth(CheckColumn, PriceColumnFit::kCheckColumn);
    PriceColumnFit::Input in;
    in.tableWidth = table->width();
    in.lastTableWidth = m_lastTableWidth;
    in.name = table->columnWidth(NameColumn);
    in.price = table->columnWidth(PriceColumn);
    in.unit = table->columnWidth(UnitColumn);
    in.verticalHeader = table->verticalHeader()->isHidden() ? 0 : table->verticalHeader()->sizeHint().width();
    in.minimumSection = table->horizontalHeader()->minimumSectionSize();
    const PriceColumnFit::Widths out = PriceColumnFit::fit(in);
    table->setColumnWidth(PriceColumn, out.price);
    table->setColumnWidth(UnitColumn, out.unit);
    table->setColumnWidth(NameColumn, out.name);
    m_lastTableWidth = in.tableWidth;
}

// ---------------------------------------------------------------- playback

bool PriceMode::Play()
{
    // The music is asked for only on the way to a true return: the main
    // window keeps it playing while any mode wants it, so a refused row must
    // not leave price mode wanting it.
    const auto askForMusic = [this] {
        if (musicFollowsAnnouncements())
            emit PlayMusic();
    };
    g_stopPlay = false;

    if (m_playState == PlayState::Playing) {
        askForMusic();
        WLOG(LogWarning, "%s", "is playing now");
        return true;
    }
    WLOG(LogDebug, "%s", "play");
    setButtonLit(ui->pushButton_pause, false);

    if (!m_ready) {
        // An item is still out (paused and resumed quickly): its finish report
        // carries playback on, so nothing is issued now.
        askForMusic();
        m_playState = PlayState::Playing;
        setButtonLit(ui->pushButton_play, true);
        return true;
    }

    QTableWidget *table = ui->tableWidget;
    int row = table->currentRow();
    if (row < 0) {
        WLOG(LogDebug, "current row = %d", row);
        if (table->rowCount() == 0)
            return false;
        selectAndFocus(0);
        row = 0;
    }

    const PriceRecord &record = m_rows.at(row);
    if (!record.isText && record.name.isNull()) {
        WLOG(LogWarning, "row = %d, name is NULL", row);
        return false;
    }

    QString sentence;
    if (record.isText) {
        sentence = record.text.trimmed();
    } else {
        const QString name = record.name;
        const QString price = FinishPriceEdit(row);
        const QString unit = FinishUnitEdit(row);
        if (price.isEmpty()) {
            WLOG(LogWarning, "row = %d, price is NULL", row);
            return false;
        }
        sentence = PriceSentence::goods(name, price, unit);
    }
    if (sentence.isEmpty()) {
        // An inserted text row that was never filled in: nothing to say, and
        // the speech engine has nothing to synthesise.
        WLOG(LogWarning, "row = %d, text is empty", row);
        return false;
    }

    askForMusic();
    selectAndFocus(row);
    emit StartPlay();

    const PriceSentence::Item item = PriceSentence::item(sentence);
    if (item.lowersMusic() && musicLoweredWhileSpeaking())
        emit MusicSmaller();
    const int index = m_audioIndex.take();
    emit OutAudio(index, item.type, item.content, true);
    m_rows.setSpeechIndex(row, index);
    showSpeechIndices();

    m_playState = PlayState::Playing;
    m_ready = false;
    setButtonLit(ui->pushButton_play, true);
    return true;
}

void PriceMode::showSpeechIndices()
{
    // The hidden index column shows the model's last issued item per row.
    const QScopedValueRollback<bool> drawing(m_drawing, true);
    QTableWidget *table = ui->tableWidget;
    for (int row = 0; row < m_rows.size(); ++row) {
        const int index = m_rows.speechIndex(row);
        const QString text = index < 0 ? QString() : QString::number(index);
        QTableWidgetItem *item = table->item(row, IndexColumn);
        if (index < 0 && !item)
            continue;
        if (!item)
            table->setItem(row, IndexColumn, new QTableWidgetItem(text));
        else if (item->text() != text)
            item->setText(text);
    }
}

void PriceMode::stopPlayback(bool cutSpeech)
{
    if (cutSpeech)
        g_stopPlay = true;
    WLOG(LogDebug, "%s", "pause");
    if (m_playState != PlayState::Playing) {
        WLOG(LogWarning, "%s", "is not playing, no need to pause");
        return;
    }
    m_playState = PlayState::Paused;
    setButtonLit(ui->pushButton_pause, true);
    setButtonLit(ui->pushButton_play, false);
}

bool PriceMode::Pause()
{
    if (m_timerControl)
        return false;
    if (musicFollowsAnnouncements()) {
        qDebug("PriceMode::Pause send PauseMusic signal");
        emit PauseMusic();
    }
    const bool wasPlaying = m_playState == PlayState::Playing;
    stopPlayback(true);
    return wasPlaying;
}

void PriceMode::PauseUnderTimerMode()
{
    // Called at the finish report of the item timer mode let run to its end,
    // so nothing of price mode is playing any more. Raising the stop request
    // here would cut the next item in the worker's queue instead, typically the
    // text task timer mode started right after ending the price task.
    stopPlayback(false);
}

void PriceMode::ActionFinished(int index)
{
    if (musicLoweredWhileSpeaking())
        emit MusicNormal();
    m_ready = true;
    WLOG(LogDebug, "play finished, index = %x, m_needBreak = %d", unsigned(index), int(m_needBreak));
    setButtonLit(ui->pushButton_play, false);

    const bool goOn = (ui->checkBox_recycle->isChecked() || m_timerControl) && !m_needBreak;
    if (!goOn) {
        m_playState = PlayState::Stopped;
        if (m_needBreak) {
            qDebug("PriceMode::ActionFinished pause");
            PauseUnderTimerMode();
            m_needBreak = false;
        }
        if (musicFollowsAnnouncements())
            emit PauseMusic();
        return;
    }

    if (m_playState == PlayState::Paused) {
        if (musicFollowsAnnouncements()) {
            qDebug("PriceMode::ActionFinished send PauseMusic signal");
            emit PauseMusic();
        }
        return;
    }

    m_playState = PlayState::Stopped;
    QTableWidget *table = ui->tableWidget;
    const int rows = table->rowCount();
    if (rows == 0) {
        if (musicFollowsAnnouncements())
            emit PauseMusic();
        return;
    }

    const int finishedRow = m_rows.rowOfSpeech(index);
    int next = finishedRow < 0 ? -1 : (finishedRow + 1) % rows;
    if (next < 0) {
        // The row was deleted or the table reloaded: read the current row.
        next = table->currentRow() >= 0 ? table->currentRow() : 0;
    }

    if (readOn(next, rows, "PriceMode::ActionFinished"))
        return;
    // Nothing left to read: playback has stopped, so the music that follows
    // the announcements stops too.
    if (musicFollowsAnnouncements())
        emit PauseMusic();
}

bool PriceMode::readOn(int first, int count, const char *caller)
{
    const int rows = ui->tableWidget->rowCount();
    for (int i = 0; i < count && rows > 0; ++i) {
        const int row = (first + i) % rows;
        selectAndFocus(row);
        if (!isRowChecked(row)) {
            qDebug("row %d is not selected", row);
            continue;
        }
        if (Play()) {
            PRICE_LOG(LogDebug, caller, "try next row = %d", row);
            return true;
        }
        PRICE_LOG(LogWarning, caller, "play failed, row = %d", row);
        PRICE_LOG(LogDebug, caller, "try next row = %d", (row + 1) % rows);
    }
    return false;
}

bool PriceMode::StartReading()
{
    if (Play())
        return true;
    // The row reading starts on cannot be read (a text row never filled in,
    // a goods row without a price): pass over it as the loop does, rather
    // than leave the list silent.
    const int rows = ui->tableWidget->rowCount();
    const int row = ui->tableWidget->currentRow();
    if (rows == 0 || row < 0)
        return false;
    return readOn(row + 1, rows - 1, "PriceMode::StartReading");
}

void PriceMode::StartTimerModeControl()
{
    m_timerControl = true;
    // A new price task wants the list read on, even if the previous task's
    // stop is still waiting for its last sentence.
    m_needBreak = false;
    StartReading();
}

void PriceMode::StopTimerModeControl()
{
    qDebug("PriceMode::StopTimerModeControl");
    m_timerControl = false;
    if (m_ready) {
        qDebug("PriceMode ready to pause");
        // Nothing of price mode is out: stop without raising the stop request,
        // which would only cut whatever timer mode queues next.
        if (musicFollowsAnnouncements())
            emit PauseMusic();
        stopPlayback(false);
    } else {
        qDebug("PriceMode ready to break");
        m_needBreak = true;
    }
}

void PriceMode::ShowRowReading()
{
    const int row = ui->tableWidget->currentRow();
    if (row < 0 || row >= int(m_rows.size()))
        return;
    const PriceRecord &record = m_rows.at(row);
    const QString sentence =
        record.isText ? record.text.trimmed()
                      : PriceSentence::goods(record.name, FinishPriceEdit(row), FinishUnitEdit(row));
    if (!sentence.isEmpty() && PriceSentence::item(sentence).type == PriceSentence::Speak)
        emit ShowReading(sentence);
}
