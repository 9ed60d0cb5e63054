#include "modes/timer/Timetable.h"

#include "common/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DayWatch.h"
#include "core/TroubleBoard.h"
#include "log/Log.h"
#include "modes/timer/TaskListModel.h"
#include "modes/timer/TimerDay.h"
#include "modes/timer/TimerFile.h"
#include "modes/timer/TimerScheduler.h"
#include "modes/timer/TimerStatus.h"

#include <QDir>
#include <QTimer>

// Lines carry the names they had when the timer tab ran the timetable itself.
#define TIMER_LOG(function, level, format, ...)                                                              \
    WLOG_AS(level, "TimerMode.cpp", "TimerMode::" #function, format __VA_OPT__(, ) __VA_ARGS__)

namespace {
constexpr int kScheduleIntervalMs = 1000;
} // namespace

Timetable::Timetable(int base, TaskListModel *model, StopRequest &stop, QObject *parent)
    : QObject(parent), m_model(model), m_scheduler(new TimerScheduler(base, *model, stop, this)),
      m_scheduleTimer(new QTimer(this)), m_statusRefresh(new QTimer(this))
{
    connect(m_scheduler, &TimerScheduler::OutAudio, this, &Timetable::OutAudio);
    connect(m_scheduler, &TimerScheduler::StartPriceMode, this, &Timetable::StartPriceMode);
    connect(m_scheduler, &TimerScheduler::StopPriceMode, this, &Timetable::StopPriceMode);
    connect(m_scheduler, &TimerScheduler::PlayMusic, this, &Timetable::PlayMusic);
    connect(m_scheduler, &TimerScheduler::PauseMusic, this, &Timetable::PauseMusic);
    connect(m_scheduler, &TimerScheduler::MusicSmaller, this, &Timetable::MusicSmaller);
    connect(m_scheduler, &TimerScheduler::MusicNormal, this, &Timetable::MusicNormal);
    connect(m_scheduler, &TimerScheduler::statusChanged, this, &Timetable::reportStatus);
    // Rows deleted, put back, moved or edited change what comes next: the
    // status follows once the table has settled.
    m_statusRefresh->setSingleShot(true);
    m_statusRefresh->setInterval(0);
    connect(m_statusRefresh, &QTimer::timeout, this, &Timetable::reportStatus);
    for (const auto signal : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::rowsInserted})
        connect(model, signal, m_statusRefresh, qOverload<>(&QTimer::start));
    connect(model, &QAbstractItemModel::rowsMoved, m_statusRefresh, qOverload<>(&QTimer::start));
    connect(model, &QAbstractItemModel::modelReset, m_statusRefresh, qOverload<>(&QTimer::start));
    connect(model, &QAbstractItemModel::dataChanged, m_statusRefresh, qOverload<>(&QTimer::start));
    // What today has played survives a restart.
    m_scheduler->setDayFile(QDir(AppPaths::dataDir()).absoluteFilePath(TimerDay::fileName()));
    m_ownDayWatch = new DayWatch(this);
    connect(m_ownDayWatch, &DayWatch::newDay, this, &Timetable::startDay);
    m_scheduler->setDayWatch(m_ownDayWatch);

    m_scheduleTimer->setObjectName(QStringLiteral("scheduleTimer"));
    connect(m_scheduleTimer, &QTimer::timeout, m_scheduler, &TimerScheduler::TimerOut);
}

StopRequest &Timetable::stopRequest() const
{
    return m_scheduler->stopRequest();
}

PlayState Timetable::state() const
{
    return m_scheduler->playState();
}

bool Timetable::play()
{
    if (!m_scheduler->Play()) {
        TIMER_LOG(Play, LogWarning, "%s", "is playing now");
        return true;
    }
    m_lit = true;
    emit lampsChanged();
    m_scheduleTimer->start(kScheduleIntervalMs);
    rememberTimerOn(true);
    return true;
}

bool Timetable::pause()
{
    m_scheduleTimer->stop();
    m_lit = false;
    emit lampsChanged();
    m_scheduler->Pause();
    rememberTimerOn(false);
    return true;
}

void Timetable::rememberTimerOn(bool on)
{
    AppSettings &settings = AppSettings::instance();
    if (settings.timerOn == on)
        return;
    settings.setTimerOn(on);
    // A failure is logged by the writer; the timetable runs all the same.
    settings.save();
}

void Timetable::actionFinished(int index)
{
    const int plays = m_scheduler->ActionFinished(index);
    TIMER_LOG(ActionFinished, LogDebug, "play finished, index = %x, repeat times = %d, now = %ld",
              unsigned(index), plays, long(m_scheduler->lastPlayTime()));
}

void Timetable::setDayWatch(DayWatch *watch)
{
    delete m_ownDayWatch;
    m_ownDayWatch = nullptr;
    m_scheduler->setDayWatch(watch);
}

void Timetable::startDay()
{
    m_scheduler->startDay();
}

QString Timetable::statusText() const
{
    return statusParts().join(QLatin1String(TimerStatus::kSeparator));
}

QStringList Timetable::statusParts() const
{
    const TimerStatus::State state{m_scheduler->playState(), m_scheduler->runningRow(),
                                   m_scheduler->nextRow()};
    return TimerStatus::parts(*m_model, state, m_model->missedRows());
}

void Timetable::reportStatus()
{
    // What the table has done so far is in this report: a refresh still
    // waiting for it would only lay the same line out again.
    m_statusRefresh->stop();
    QStringList missed;
    for (int row : m_model->missedRows())
        missed << m_model->taskCells(row).contentText;
    if (missed.isEmpty())
        TroubleBoard::instance().clear(TroubleBoard::Cause::MissedTask);
    else
        TroubleBoard::instance().raise(TroubleBoard::Cause::MissedTask,
                                       QStringLiteral("定时任务已错过：") +
                                           missed.join(QStringLiteral("、")));
    emit statusChanged();
}

void Timetable::loadFile(const QString &path)
{
    QList<TimerTask> tasks;
    TimerFile::load(path, tasks);
    QList<TaskCells> rows;
    rows.reserve(tasks.size());
    for (const TimerTask &task : tasks)
        rows << TaskCells::fromTask(task);
    // One reset for the whole timetable: a view lays out once.
    m_model->setTasks(rows);
    // A new list starts its day and does not replay its past.
    m_scheduler->tableReplaced();
}

bool Timetable::saveFile(const QString &path) const
{
    m_model->saveTimer()->stop();
    return TimerFile::save(path, m_model->tasks());
}
