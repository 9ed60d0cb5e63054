#include "modes/timer/TimerMode.h"

#include "common/AppPaths.h"
#include "common/Globals.h"
#include "core/AppSettings.h"
#include "core/DayWatch.h"
#include "core/SettingsFile.h"
#include "core/TroubleBoard.h"
#include "log/Log.h"
#include "modes/timer/ChainedStartDelegate.h"
#include "modes/timer/EditTaskDialog.h"
#include "modes/timer/TaskCells.h"
#include "modes/timer/TimerFile.h"
#include "modes/timer/TimerScheduler.h"
#include "modes/timer/TimerStatus.h"
#include "modes/timer/TimetableOrder.h"

#include "ui_TimerMode.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int kScheduleIntervalMs = 1000;
constexpr int kSaveDelayMs = 1000;
} // namespace

TimerMode::TimerMode(int base, QWidget *parent) : ModePage(Mode::Timer, parent), ui(new Ui::TimerMode)
{
    ui->setupUi(this);
    m_tasks = std::make_unique<TaskTableWidget>(ui->tableWidget);
    // A form would drop the blank of the check box column's header.
    ui->tableWidget->setHorizontalHeaderLabels({QStringLiteral(" "), QStringLiteral("开始条件"),
                                                QStringLiteral("播放内容"), QStringLiteral("结束条件")});
    // The check box column is narrower than the style's default minimum.
    ui->tableWidget->horizontalHeader()->setMinimumSectionSize(16);
    // Shown by start time; a click on the header switches to the table's own
    // order and back. Sorting by the view itself would reorder the table.
    ui->tableWidget->setSortingEnabled(false);
    ui->tableWidget->horizontalHeader()->setSectionsClickable(true);
    ui->tableWidget->horizontalHeader()->setToolTip(
        QStringLiteral("点击表头：在“按开始时间”和“按列表顺序”之间切换"));
    connect(ui->tableWidget->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this] { setSortedByStartTime(!m_byStartTime); });
    ui->tableWidget->setItemDelegateForColumn(1, new ChainedStartDelegate(ui->tableWidget));

    auto *insert = new QAction(QIcon(QStringLiteral(":/image/addline.png")), QStringLiteral("插入定时任务"),
                               ui->tableWidget);
    auto *remove =
        new QAction(QIcon(QStringLiteral(":/image/del.png")), QStringLiteral("删除选中行"), ui->tableWidget);
    auto *removeAll = new QAction(QIcon(QStringLiteral(":/image/delall.png")), QStringLiteral("删除所有行"),
                                  ui->tableWidget);
    auto *up = new QAction(QStringLiteral("上移"), ui->tableWidget);
    auto *down = new QAction(QStringLiteral("下移"), ui->tableWidget);
    connect(insert, &QAction::triggered, this, &TimerMode::InsertTask);
    connect(remove, &QAction::triggered, this, &TimerMode::DelItem);
    connect(removeAll, &QAction::triggered, this, &TimerMode::DelAll);
    connect(up, &QAction::triggered, this, &TimerMode::MoveUp);
    connect(down, &QAction::triggered, this, &TimerMode::MoveDown);
    ui->tableWidget->addActions({insert, remove, removeAll, up, down});
    ui->tableWidget->setContextMenuPolicy(Qt::ActionsContextMenu);

    installListKeys([this] { DelItem(); }, [this] { undoDelete(); });
    connect(ui->tableWidget, &QTableWidget::cellDoubleClicked, this, &TimerMode::ProcessTableDoubleClick);

    m_scheduler = new TimerScheduler(base, *m_tasks, this);
    // What today has played survives a restart.
    m_scheduler->setDayFile(QDir(AppPaths::dataDir()).absoluteFilePath(TimerDay::fileName()));
    connect(m_scheduler, &TimerScheduler::OutAudio, this, &TimerMode::OutAudio);
    connect(m_scheduler, &TimerScheduler::StartPriceMode, this, &TimerMode::StartPriceMode);
    connect(m_scheduler, &TimerScheduler::StopPriceMode, this, &TimerMode::StopPriceMode);
    connect(m_scheduler, &TimerScheduler::PlayMusic, this, &TimerMode::PlayMusic);
    connect(m_scheduler, &TimerScheduler::PauseMusic, this, &TimerMode::PauseMusic);
    connect(m_scheduler, &TimerScheduler::MusicSmaller, this, &TimerMode::MusicSmaller);
    connect(m_scheduler, &TimerScheduler::MusicNormal, this, &TimerMode::MusicNormal);
    connect(m_scheduler, &TimerScheduler::statusChanged, this, &TimerMode::updateStatus);
    m_ownDayWatch = new DayWatch(this);
    connect(m_ownDayWatch, &DayWatch::newDay, this, &TimerMode::startDay);
    m_scheduler->setDayWatch(m_ownDayWatch);

    // The line breaks by hand, at task boundaries; the window's width is the label's.
    ui->label_status->setWordWrap(false);
    ui->label_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Rows deleted, put back, moved or edited change what comes next: the
    // line follows once the table has settled.
    m_statusRefresh = new QTimer(this);
    m_statusRefresh->setSingleShot(true);
    m_statusRefresh->setInterval(0);
    connect(m_statusRefresh, &QTimer::timeout, this, &TimerMode::updateStatus);
    QAbstractItemModel *rows = ui->tableWidget->model();
    for (const auto signal : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::rowsInserted})
        connect(rows, signal, m_statusRefresh, qOverload<>(&QTimer::start));
    connect(rows, &QAbstractItemModel::dataChanged, m_statusRefresh, qOverload<>(&QTimer::start));

    m_scheduleTimer = new QTimer(this);
    m_scheduleTimer->setObjectName(QStringLiteral("scheduleTimer"));
    connect(m_scheduleTimer, &QTimer::timeout, this, &TimerMode::TimerOut);

    m_saveTimer = new QTimer(this);
    m_saveTimer->setObjectName(QStringLiteral("saveTimer"));
    m_saveTimer->setSingleShot(true);
    connect(m_saveTimer, &QTimer::timeout, this, &TimerMode::SaveFile);

    connect(ui->pushButton_play, &QPushButton::clicked, this, &TimerMode::Play);
    connect(ui->pushButton_pause, &QPushButton::clicked, this, &TimerMode::Pause);
    setButtonLit(ui->pushButton_play, false);
    setButtonLit(ui->pushButton_pause, false);

    ui->tableWidget->setRowCount(0);
    AppPaths::ensureDataDir();
    LoadFile(filePath());
    updateStatus();
}

TimerMode::~TimerMode()
{
    // An edit of the last second is still waiting for its save; the program
    // ends (also on SIGTERM) through here. Without a pending edit nothing is
    // written, so a timetable the operator never saved stays without a file.
    m_saveFailure.setQuiet(true);
    if (m_saveTimer->isActive())
        SaveFile();
    delete ui;
}

PlayState TimerMode::playState() const
{
    return m_scheduler->playState();
}

void TimerMode::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_statusRefresh)
        m_statusRefresh->start();
    QTableWidget *table = ui->tableWidget;
    table->setColumnWidth(0, 16);
    table->setColumnWidth(1, 70);
    table->setColumnWidth(3, 70);
    table->setColumnWidth(2, table->width() - 5 - 16 - 70 - 70);
}

void TimerMode::setButtonColours(bool playing)
{
    setButtonLit(ui->pushButton_play, playing);
    setButtonLit(ui->pushButton_pause, !playing);
}

bool TimerMode::Play()
{
    if (!m_scheduler->Play()) {
        WLOG(LogWarning, "%s", "is playing now");
        return true;
    }
    setButtonColours(true);
    m_scheduleTimer->start(kScheduleIntervalMs);
    rememberTimerOn(true);
    return true;
}

bool TimerMode::Pause()
{
    m_scheduleTimer->stop();
    setButtonColours(false);
    m_scheduler->Pause();
    rememberTimerOn(false);
    return true;
}

void TimerMode::rememberTimerOn(bool on)
{
    AppSettings &settings = AppSettings::instance();
    if (settings.timerOn == on)
        return;
    settings.timerOn = on;
    // A failure is logged by the writer; the timetable runs all the same.
    SettingsFile::save(AppPaths::settingsFilePath(), settings);
}

void TimerMode::setDayWatch(DayWatch *watch)
{
    delete m_ownDayWatch;
    m_ownDayWatch = nullptr;
    m_scheduler->setDayWatch(watch);
}

void TimerMode::startDay()
{
    m_scheduler->startDay();
}

QString TimerMode::statusText() const
{
    QList<int> missed;
    for (int row = 0; row < m_tasks->rowCount(); ++row) {
        if (m_tasks->isMarkedMissed(row))
            missed.append(row);
    }
    const TimerStatus::State state{m_scheduler->playState(), m_scheduler->runningRow(),
                                   m_scheduler->nextRow()};
    return TimerStatus::describe(*m_tasks, state, missed);
}

void TimerMode::setSortedByStartTime(bool byStartTime)
{
    m_byStartTime = byStartTime;
    QHeaderView *header = ui->tableWidget->horizontalHeader();
    header->setSortIndicatorShown(byStartTime);
    header->setSortIndicator(1, Qt::AscendingOrder);
    QList<int> order;
    if (byStartTime) {
        QList<TaskCells> rows;
        for (int row = 0; row < m_tasks->rowCount(); ++row)
            rows.append(m_tasks->taskCells(row));
        order = TimetableOrder::byStartTime(rows);
    } else {
        for (int row = 0; row < m_tasks->rowCount(); ++row)
            order.append(row);
    }
    m_tasks->showInOrder(order);
    if (ui->tableWidget->currentItem())
        ui->tableWidget->scrollToItem(ui->tableWidget->currentItem());
}

void TimerMode::tableChanged()
{
    setSortedByStartTime(m_byStartTime);
    m_scheduler->tableChanged();
}

void TimerMode::updateStatus()
{
    showStatus();
    // A task missed today stays on the trouble board until the day starts
    // over (its mark goes then) or its row is deleted.
    QStringList missed;
    for (int row = 0; row < m_tasks->rowCount(); ++row) {
        if (m_tasks->isMarkedMissed(row))
            missed << m_tasks->taskCells(row).contentText;
    }
    if (missed.isEmpty())
        TroubleBoard::instance().clear(TroubleBoard::Cause::MissedTask);
    else
        TroubleBoard::instance().raise(TroubleBoard::Cause::MissedTask,
                                       QStringLiteral("定时任务已错过：") +
                                           missed.join(QStringLiteral("、")));
    emit statusChanged();
}

void TimerMode::showStatus()
{
    QLabel *label = ui->label_status;
    QList<int> missed;
    for (int row = 0; row < m_tasks->rowCount(); ++row) {
        if (m_tasks->isMarkedMissed(row))
            missed.append(row);
    }
    const TimerStatus::State state{m_scheduler->playState(), m_scheduler->runningRow(),
                                   m_scheduler->nextRow()};
    const QStringList parts = TimerStatus::parts(*m_tasks, state, missed);
    const QString whole = parts.join(QLatin1String(TimerStatus::kSeparator));
    label->setToolTip(whole);
    // Laid out for the label's width once it has one: lines break between
    // tasks, never inside a task's name.
    if (!label->isVisible() || label->width() <= 0) {
        label->setText(whole);
        return;
    }
    const QFontMetrics metrics = label->fontMetrics();
    label->setText(TimerStatus::fit(parts, label->contentsRect().width(), [&metrics](const QString &text) {
        return metrics.horizontalAdvance(text);
    }));
}

void TimerMode::TimerOut()
{
    m_scheduler->TimerOut();
}

void TimerMode::ActionFinished(int index)
{
    const int plays = m_scheduler->ActionFinished(index);
    WLOG(LogDebug, "play finished, index = %x, repeat times = %d, now = %ld", unsigned(index), plays,
         long(m_scheduler->lastPlayTime()));
}

void TimerMode::ShowTask(int row, const TimerTask &task)
{
    m_tasks->fillRow(row, TaskCells::fromTask(task));
}

void TimerMode::ReadTask(const EditTaskDialog &dialog, TimerTask &task)
{
    task.isStartTime = dialog.GetStartCondition(task.startTime, task.timeAfterLastTask);
    task.isEndTime = dialog.GetEndCondition(task.endTime, task.execTimes);
    QString title;
    if (dialog.GetTitle(title)) {
        task.isPriceReport = false;
        task.title = title;
        task.content = dialog.GetText();
    } else {
        task.isPriceReport = true;
        task.title = title;
        task.content.clear();
    }
}

void TimerMode::InsertTask()
{
    QTableWidget *table = ui->tableWidget;
    EditTaskDialog editor(this);
    if (table->rowCount() == 0 || table->currentRow() == 0)
        editor.DisableAfterLastTask();
    if (editor.exec() != QDialog::Accepted)
        return;
    TimerTask task;
    ReadTask(editor, task);
    // The table may have changed while the editor was open.
    const int row = table->rowCount() == 0 ? 0 : qBound(0, table->currentRow() + 1, table->rowCount());
    table->insertRow(row);
    table->setCurrentCell(row, 1);
    ShowTask(row, task);
    tableChanged();
    m_saveTimer->start(kSaveDelayMs);
}

void TimerMode::ProcessTableDoubleClick(int row, int /*col*/)
{
    QTableWidget *table = ui->tableWidget;
    // One double-click opens exactly one editor.
    disconnect(table, &QTableWidget::cellDoubleClicked, this, &TimerMode::ProcessTableDoubleClick);

    if (row >= 0 && row < table->rowCount()) {
        EditTaskDialog editor(this);
        if (table->rowCount() == 0 || table->currentRow() == 0)
            editor.DisableAfterLastTask();
        const TaskCells cells = m_tasks->taskCells(row);
        if (cells.startData != 0)
            editor.SetTimeAfterLastTask(cells.startData);
        else
            editor.SetStartTime(cells.startClock());
        if (cells.isPriceTask()) {
            editor.SetPlayPrice(true);
        } else {
            editor.SetPlayPrice(false);
            editor.SetTitle(cells.contentText);
            editor.SetText(cells.contentData);
        }
        if (cells.execTimes() != 0)
            editor.SetExecTimes(cells.execTimes());
        else
            editor.SetEndTime(cells.endClock());

        if (editor.exec() == QDialog::Accepted && row < table->rowCount()) {
            TimerTask task;
            ReadTask(editor, task);
            ShowTask(row, task);
            tableChanged();
            m_saveTimer->start(kSaveDelayMs);
        }
    }

    connect(table, &QTableWidget::cellDoubleClicked, this, &TimerMode::ProcessTableDoubleClick);
}

void TimerMode::DelItem()
{
    const int row = ui->tableWidget->currentRow();
    if (row < 0)
        return;
    QList<DeletedRows<DeletedTask>::Row> batch;
    rememberRow(row, batch);
    m_deleted.push(batch);
    ui->tableWidget->removeRow(row);
    tableChanged();
    m_saveTimer->start(kSaveDelayMs);
}

void TimerMode::rememberRow(int row, QList<DeletedRows<DeletedTask>::Row> &batch) const
{
    // A row not filled in completely is no task: nothing to bring back.
    if (!m_tasks->hasAllItems(row))
        return;
    batch << DeletedRows<DeletedTask>::Row{row, {m_tasks->taskCells(row), m_tasks->isTaskEnabled(row)}};
}

void TimerMode::undoDelete()
{
    const auto batch = m_deleted.takeLast();
    if (batch.isEmpty())
        return;
    QTableWidget *table = ui->tableWidget;
    for (const auto &deleted : batch) {
        const int row = std::clamp(deleted.position, 0, table->rowCount());
        table->insertRow(row);
        m_tasks->fillRow(row, deleted.value.cells);
        m_tasks->checkBox(row)->setChecked(deleted.value.enabled);
        table->setCurrentCell(row, 1);
    }
    // A task put back is the task it was: what it played today stays played.
    tableChanged();
    m_saveTimer->start(kSaveDelayMs);
}

void TimerMode::DelAll()
{
    if (!confirmDeleteAll())
        return;
    QList<DeletedRows<DeletedTask>::Row> batch;
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row)
        rememberRow(row, batch);
    m_deleted.push(batch);
    for (int row = ui->tableWidget->rowCount() - 1; row >= 0; --row)
        ui->tableWidget->removeRow(row);
    tableChanged();
    m_saveTimer->start(kSaveDelayMs);
}

void TimerMode::MoveUp()
{
    moveCurrentRow(-1);
}

void TimerMode::MoveDown()
{
    moveCurrentRow(1);
}

void TimerMode::moveCurrentRow(int by)
{
    const int row = ui->tableWidget->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= ui->tableWidget->rowCount())
        return;
    // Moving is done in the table's own order: the view shows it.
    setSortedByStartTime(false);
    m_tasks->swapRows(row, to);
    tableChanged();
    ui->tableWidget->setCurrentCell(to, 1);
    m_saveTimer->start(kSaveDelayMs);
}

void TimerMode::appendTask(const TimerTask &task)
{
    QTableWidget *table = ui->tableWidget;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setCurrentCell(row, 1);
    ShowTask(row, task);
}

void TimerMode::LoadFile(QString path)
{
    m_deleted.clear();
    for (int row = ui->tableWidget->rowCount() - 1; row >= 0; --row)
        ui->tableWidget->removeRow(row);
    QList<TimerTask> tasks;
    TimerFile::load(path, tasks);
    for (const TimerTask &task : tasks)
        appendTask(task);
    // A new list starts its day and does not replay its past.
    m_scheduler->startDay();
    tableChanged();
}

void TimerMode::SaveFile()
{
    if (g_restoreDone)
        return;
    m_saveTimer->stop();
    QList<TaskCells> rows;
    for (int row = 0; row < m_tasks->rowCount(); ++row) {
        if (m_tasks->hasAllItems(row))
            rows.append(m_tasks->taskCells(row));
    }
    m_saveFailure.saved(TimerFile::save(filePath(), rows));
}
