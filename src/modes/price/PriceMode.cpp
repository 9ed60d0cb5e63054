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
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QStandardPaths>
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
                                      QStringLiteral("单价(元)"), QStringLiteral("单位"),
                                      QStringLiteral("index")});
    table->hideColumn(IndexColumn);
    // The check box column is narrower than the style's default minimum.
    table->horizontalHeader()->setMinimumSectionSize(PriceColumnFit::kCheckColumn);
    auto *noInPlaceEditor = new PriceCellDelegate(table);
    for (int column : {CheckColumn, PriceColumn, UnitColumn, IndexColumn})
        table->setItemDelegateForColumn(column, noInPlaceEditor);

    connect(table, &QTableWidget::cellDoubleClicked, this, &PriceMode::ProcessTableDoubleClick);
    connect(table, &QTableWidget::currentCellChanged, this, &PriceMode::ProcessTableCellChanged);
    connect(ui->pushButton_play, &QPushButton::clicked, this, &PriceMode::StartReading);
    connect(ui->pushButton_pause, &QPushButton::clicked, this, &PriceMode::Pause);

    installListKeys([this] { DelItem(); });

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
        {"查看读音", ":/image/simple.png", &PriceMode::ShowRowReading},
    };
    for (const ActionSpec &spec : actions) {
        auto *action =
            new QAction(QIcon(QString::fromLatin1(spec.icon)), QString::fromUtf8(spec.text), table);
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
    return ui->tableWidget->columnSpan(row, NameColumn) > 1;
}

bool PriceMode::isRowChecked(int row) const
{
    auto *box = qobject_cast<QCheckBox *>(ui->tableWidget->cellWidget(row, CheckColumn));
    return !box || box->isChecked();
}

void PriceMode::ensureCheckBox(int row)
{
    if (ui->tableWidget->cellWidget(row, CheckColumn))
        return;
    auto *box = new QCheckBox;
    box->setChecked(true);
    ui->tableWidget->setCellWidget(row, CheckColumn, box);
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
    QTableWidget *table = ui->tableWidget;
    const int row = table->rowCount();
    qDebug("current cnt = %d, name: %s, price: %s, unit: %s", row, sys(name).constData(),
           sys(price).constData(), sys(unit).constData());
    table->insertRow(row);
    ensureCheckBox(row);
    table->setItem(row, NameColumn, new QTableWidgetItem(name));
    table->setItem(row, PriceColumn, new QTableWidgetItem(price));
    table->setItem(row, UnitColumn, new QTableWidgetItem(unit));
    restartSaveTimer(kSaveDelayMs);
}

void PriceMode::AddTextRow(const QString &text)
{
    QTableWidget *table = ui->tableWidget;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setSpan(row, NameColumn, 1, 3);
    ensureCheckBox(row);
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    table->setItem(row, NameColumn, item);
}

void PriceMode::InsertRow()
{
    QTableWidget *table = ui->tableWidget;
    const int row = table->currentRow() + 1;
    table->insertRow(row);
    table->selectRow(row);
    ensureCheckBox(row);
}

void PriceMode::InsertTextRow()
{
    QTableWidget *table = ui->tableWidget;
    const int row = table->currentRow() + 1;
    table->insertRow(row);
    table->setSpan(row, NameColumn, 1, 3);
    ensureCheckBox(row);
    auto *item = new QTableWidgetItem(QString());
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    table->setItem(row, NameColumn, item);
    table->selectRow(row);
}

void PriceMode::InsertWait()
{
    auto *dialog = new SelectWaitTimeDialog(this);
    if (dialog->exec() == QDialog::Accepted) {
        const QString text =
            QStringLiteral("延时") + QString::number(dialog->GetWaitTime()) + dialog->GetUnit();
        InsertTextRow();
        const int row = ui->tableWidget->currentRow();
        if (QTableWidgetItem *item = ui->tableWidget->item(row, NameColumn))
            item->setText(text);
        ui->tableWidget->selectRow(row);
        restartSaveTimer(kSaveDelayMs);
    }
    delete dialog;
}

void PriceMode::DelItem()
{
    ui->tableWidget->removeRow(ui->tableWidget->currentRow());
    restartSaveTimer(kSaveDelayMs);
}

void PriceMode::DelAll()
{
    if (!confirmDeleteAll())
        return;
    for (int row = ui->tableWidget->rowCount() - 1; row >= 0; --row)
        ui->tableWidget->removeRow(row);
    restartSaveTimer(kSaveDelayMs);
}

// ---------------------------------------------------------------- editing

void PriceMode::ProcessTableDoubleClick(int row, int column)
{
    QTableWidget *table = ui->tableWidget;
    if (row < 0 || row >= table->rowCount())
        return;

    if (table->columnSpan(row, column) >= 2 && column >= NameColumn) {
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
    const bool saveHeld = m_saveTimer->isActive() && m_saveTimer->interval() == kSaveHoldMs;
    if (!m_movingForReading || editorClosed || saveHeld)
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
    QTableWidgetItem *item = table->item(row, PriceColumn);
    return item ? item->text() : QString();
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
    QTableWidgetItem *item = table->item(row, UnitColumn);
    return item ? item->text() : QString();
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

    QTableWidget *table = ui->tableWidget;
    QList<PriceRecord> records;
    for (int row = 0; row < table->rowCount(); ++row) {
        const bool text = isTextRow(row);
        QString price, unit;
        if (!text) {
            // Saving closes every open editor, also on a row not yet named.
            price = FinishPriceEdit(row);
            unit = FinishUnitEdit(row);
        }
        QTableWidgetItem *name = table->item(row, NameColumn);
        if (!name)
            continue;
        if (text)
            records << PriceRecord::textRow(name->text());
        else
            records << PriceRecord::goods(name->text(), price, unit);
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
    QTableWidget *table = ui->tableWidget;
    for (int row = table->rowCount() - 1; row >= 0; --row)
        table->removeRow(row);

    const PriceFile::Content content = PriceFile::read(path);
    switch (content.status) {
    case PriceFile::Status::OpenFailed: {
        WLOG(LogError, "open file failed, filename is %s", sys(path).constData());
        const QList<PriceRecord> defaults = PriceFile::defaultRecords();
        for (const PriceRecord &r : defaults) {
            if (r.isText)
                AddTextRow(r.text);
            else
                AddPriceRow(r.name, r.price, r.unit);
        }
        table->setRowCount(int(defaults.size()));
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
        if (r.isText)
            AddTextRow(r.text);
        else
            AddPriceRow(r.name, r.price, r.unit);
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
        WLOG(LogError, "current row = %d", row);
        if (table->rowCount() == 0)
            return false;
        selectAndFocus(0);
        row = 0;
    }

    QTableWidgetItem *nameItem = table->item(row, NameColumn);
    if (!nameItem) {
        WLOG(LogError, "row = %d, name is NULL", row);
        return false;
    }

    QString sentence;
    if (isTextRow(row)) {
        sentence = nameItem->text().trimmed();
    } else {
        const QString name = nameItem->text();
        const QString price = FinishPriceEdit(row);
        const QString unit = FinishUnitEdit(row);
        if (price.isEmpty()) {
            WLOG(LogError, "row = %d, price is NULL", row);
            return false;
        }
        sentence = PriceSentence::goods(name, price, unit);
    }
    if (sentence.isEmpty()) {
        // An inserted text row that was never filled in: nothing to say, and
        // the speech engine has nothing to synthesise.
        WLOG(LogError, "row = %d, text is empty", row);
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
    table->setItem(row, IndexColumn, new QTableWidgetItem(QString::number(index)));

    m_playState = PlayState::Playing;
    m_ready = false;
    setButtonLit(ui->pushButton_play, true);
    return true;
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

    int next = -1;
    const QString wanted = QString::number(index);
    for (int row = 0; row < rows; ++row) {
        QTableWidgetItem *item = table->item(row, IndexColumn);
        if (item && item->text() == wanted) {
            next = (row + 1) % rows;
            break;
        }
    }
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
        PRICE_LOG(LogError, caller, "play failed, row = %d", row);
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
    QTableWidget *table = ui->tableWidget;
    const int row = table->currentRow();
    QTableWidgetItem *nameItem = row >= 0 ? table->item(row, NameColumn) : nullptr;
    if (!nameItem)
        return;
    const QString sentence =
        isTextRow(row) ? nameItem->text().trimmed()
                       : PriceSentence::goods(nameItem->text(), FinishPriceEdit(row), FinishUnitEdit(row));
    if (!sentence.isEmpty() && PriceSentence::item(sentence).type == PriceSentence::Speak)
        emit ShowReading(sentence);
}
