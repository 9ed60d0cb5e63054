#include "modes/timer/TimerMode.h"

#include "common/AppPaths.h"
#include "common/StopRequest.h"
#include "log/Log.h"
#include "modes/timer/ChainedStartDelegate.h"
#include "modes/timer/EditTaskDialog.h"
#include "modes/timer/TaskCells.h"
#include "modes/timer/TimerScheduler.h"
#include "modes/timer/TimerStatus.h"
#include "modes/timer/Timetable.h"
#include "modes/timer/TimetableOrder.h"

#include "ui_TimerMode.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace {
Timetable *ownTimetable(int base, StopRequest &stop, QObject *owner)
{
    return new Timetable(base, new TaskListModel(owner), stop, owner);
}
} // namespace

TimerMode::TimerMode(int base, QWidget *parent, Timetable *timetable, SaveGate *saves)
    : ModePage(Mode::Timer, parent, {}, saves),
      m_ownStop(timetable ? nullptr : std::make_unique<StopRequest>()), ui(new Ui::TimerMode),
      m_timetable(timetable ? timetable : ownTimetable(base, *m_ownStop, this)), m_model(m_timetable->model())
{
    ui->setupUi(this);
    ui->tableWidget->setModel(m_model);
    connect(m_model, &TaskListModel::runningTaskShown, this, [this](int row) { setCurrentRow(row); });
    // A timetable loaded anew shows its last row as the current one, in the
    // order the operator chose to see.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        setSortedByStartTime(m_byStartTime);
        if (m_model->rowCount() > 0)
            setCurrentRow(m_model->rowCount() - 1);
    });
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
    ui->tableWidget->setItemDelegateForColumn(TaskListModel::StartColumn,
                                              new ChainedStartDelegate(ui->tableWidget));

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
    connect(ui->tableWidget, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { ProcessTableDoubleClick(index.row(), index.column()); });

    m_scheduler = m_timetable->scheduler();
    connect(m_timetable, &Timetable::statusChanged, this, &TimerMode::updateStatus);
    connect(m_timetable, &Timetable::lampsChanged, this,
            [this] { setButtonColours(m_timetable->playLit()); });
    // What the list asks of the worker and the music is the tab's to pass on.
    connect(m_timetable, &Timetable::OutAudio, this, &TimerMode::OutAudio);
    connect(m_timetable, &Timetable::StartPriceMode, this, &TimerMode::StartPriceMode);
    connect(m_timetable, &Timetable::StopPriceMode, this, &TimerMode::StopPriceMode);
    connect(m_timetable, &Timetable::PlayMusic, this, &TimerMode::PlayMusic);
    connect(m_timetable, &Timetable::PauseMusic, this, &TimerMode::PauseMusic);
    connect(m_timetable, &Timetable::MusicSmaller, this, &TimerMode::MusicSmaller);
    connect(m_timetable, &Timetable::MusicNormal, this, &TimerMode::MusicNormal);
    if (!timetable)
        connect(m_model->saveTimer(), &QTimer::timeout, this, &TimerMode::SaveFile);

    // The line breaks by hand, at task boundaries; the window's width is the label's.
    ui->label_status->setWordWrap(false);
    ui->label_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    connect(ui->pushButton_play, &QPushButton::clicked, this, &TimerMode::Play);
    connect(ui->pushButton_pause, &QPushButton::clicked, this, &TimerMode::Pause);
    setButtonLit(ui->pushButton_play, false);
    setButtonLit(ui->pushButton_pause, false);

    if (!timetable) {
        AppPaths::ensureDataDir();
        LoadFile(filePath());
    } else if (m_model->rowCount() > 0) {
        setCurrentRow(m_model->rowCount() - 1);
    }
    updateStatus();
}

TimerMode::~TimerMode()
{
    // An edit of the last second is still waiting for its save; the program
    // ends (also on SIGTERM) through here. Without a pending edit nothing is
    // written, so a timetable the operator never saved stays without a file.
    m_saveFailure.setQuiet(true);
    if (m_timetable->parent() == this) {
        if (m_model->saveTimer()->isActive())
            SaveFile();
        // It goes before the stop request it was given.
        delete m_timetable;
    }
    delete ui;
}

PlayState TimerMode::playState() const
{
    return m_timetable->state();
}

void TimerMode::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showStatus();
    QTableView *table = ui->tableWidget;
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
    return m_timetable->play();
}

bool TimerMode::Pause()
{
    return m_timetable->pause();
}

void TimerMode::setDayWatch(DayWatch *watch)
{
    m_timetable->setDayWatch(watch);
}

void TimerMode::startDay()
{
    m_timetable->startDay();
}

QString TimerMode::statusText() const
{
    return m_timetable->statusText();
}

void TimerMode::updateStatus()
{
    showStatus();
    emit statusChanged();
}

void TimerMode::showStatus()
{
    QLabel *label = ui->label_status;
    const QStringList parts = m_timetable->statusParts();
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
    m_timetable->actionFinished(index);
}

void TimerMode::ShowTask(int row, const TimerTask &task)
{
    if (m_model->isValidRow(row))
        m_model->setTaskCells(row, TaskCells::fromTask(task));
    else
        m_model->insertTask(row, TaskCells::fromTask(task));
}

int TimerMode::currentRow() const
{
    return ui->tableWidget->currentIndex().row();
}

void TimerMode::setCurrentRow(int row)
{
    ui->tableWidget->setCurrentIndex(m_model->index(row, TaskListModel::StartColumn));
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
    EditTaskDialog editor(this);
    if (m_model->rowCount() == 0 || currentRow() == 0)
        editor.DisableAfterLastTask();
    if (editor.exec() != QDialog::Accepted)
        return;
    TimerTask task;
    ReadTask(editor, task);
    // The table may have changed while the editor was open.
    const int rows = m_model->rowCount();
    const int row = rows == 0 ? 0 : qBound(0, currentRow() + 1, rows);
    m_model->insertTask(row, TaskCells::fromTask(task));
    setCurrentRow(row);
    tableChanged();
}

void TimerMode::ProcessTableDoubleClick(int row, int /*col*/)
{
    QTableView *table = ui->tableWidget;
    // One double-click opens exactly one editor.
    const QSignalBlocker blocker(table);

    if (m_model->isValidRow(row)) {
        EditTaskDialog editor(this);
        if (m_model->rowCount() == 0 || currentRow() == 0)
            editor.DisableAfterLastTask();
        const TaskCells cells = m_model->taskCells(row);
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

        if (editor.exec() == QDialog::Accepted && m_model->isValidRow(row)) {
            TimerTask task;
            ReadTask(editor, task);
            ShowTask(row, task);
            tableChanged();
        }
    }
}

void TimerMode::DelItem()
{
    const int row = currentRow();
    if (row < 0)
        return;
    m_model->deleteRows({row});
    tableChanged();
}

void TimerMode::undoDelete()
{
    const QList<int> rows = m_model->undoDelete();
    if (rows.isEmpty())
        return;
    setCurrentRow(rows.last());
    // A task put back is the task it was: what it played today stays played.
    tableChanged();
}

void TimerMode::DelAll()
{
    if (!confirmDeleteAll())
        return;
    QList<int> rows;
    for (int row = 0; row < m_model->rowCount(); ++row)
        rows << row;
    m_model->deleteRows(rows);
    m_model->scheduleSave();
    tableChanged();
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
    const int row = currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= m_model->rowCount())
        return;
    // Moving is done in the table's own order: the view shows it.
    setSortedByStartTime(false);
    m_model->swapRows(row, to);
    tableChanged();
    setCurrentRow(to);
}

void TimerMode::setSortedByStartTime(bool byStartTime)
{
    m_byStartTime = byStartTime;
    QHeaderView *header = ui->tableWidget->horizontalHeader();
    header->setSortIndicatorShown(byStartTime);
    header->setSortIndicator(TaskListModel::StartColumn, Qt::AscendingOrder);
    QList<int> order;
    if (byStartTime) {
        order = TimetableOrder::byStartTime(m_model->tasks());
    } else {
        for (int row = 0; row < m_model->rowCount(); ++row)
            order.append(row);
    }
    showInOrder(order);
    if (ui->tableWidget->currentIndex().isValid())
        ui->tableWidget->scrollTo(ui->tableWidget->currentIndex());
}

void TimerMode::showInOrder(const QList<int> &rows)
{
    // The vertical header maps the timetable's rows to the places they are
    // shown in; the rows themselves stay where they are. The places are
    // filled from the top, each by one swap with the row that belongs there,
    // and the view lays out once at the end: a move shifts every place
    // between its ends and the view lays out after each, which for a long
    // timetable shown in another order than its own took seconds.
    QTableView *table = ui->tableWidget;
    QHeaderView *header = table->verticalHeader();
    bool moved = false;
    {
        const QSignalBlocker quiet(header);
        for (int place = 0; place < rows.size() && place < header->count(); ++place) {
            const int from = header->visualIndex(rows[place]);
            if (from > place)
                header->swapSections(from, place);
            else if (from >= 0 && from != place)
                header->moveSection(from, place);
            moved = moved || (from >= 0 && from != place);
        }
    }
    if (moved)
        table->doItemsLayout();
}

void TimerMode::tableChanged()
{
    setSortedByStartTime(m_byStartTime);
    m_scheduler->tableChanged();
}

void TimerMode::LoadFile(QString path)
{
    m_timetable->loadFile(path);
}

void TimerMode::SaveFile()
{
    if (saveGate().held())
        return;
    m_saveFailure.saved(m_timetable->saveFile(filePath()));
}
