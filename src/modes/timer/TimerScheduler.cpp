#include "modes/timer/TimerScheduler.h"

#include "common/Clock.h"
#include "common/StopRequest.h"
#include "core/AppSettings.h"
#include "core/DayWatch.h"
#include "core/SpeechItem.h"
#include "log/Log.h"
#include "modes/timer/TaskTable.h"

#include <QLoggingCategory>

// Each step's decision, for following a schedule by hand:
// QT_LOGGING_RULES="ostrevan.timer.debug=true".
Q_LOGGING_CATEGORY(lcTimer, "ostrevan.timer", QtInfoMsg)

namespace {

bool musicFollowsAnnouncements()
{
    return AppSettings::instance().musicFollowsAnnouncements();
}

bool lowerMusicWhileSpeaking()
{
    return AppSettings::instance().musicLoweredWhileSpeaking();
}

constexpr int kDayMs = 24 * 3600 * 1000;
// The end minute lasts up to its last second.
constexpr int kEndMinuteMs = 59 * 1000;

QString hhmm(int msOfDay)
{
    return QTime::fromMSecsSinceStartOfDay(((msOfDay % kDayMs) + kDayMs) % kDayMs)
        .toString(QStringLiteral("hh:mm"));
}

int nowMs()
{
    return Clock::instance().timeOfDay().msecsSinceStartOfDay();
}

// A task that ends after a number of plays; the price list's plays are never
// counted, so a price task ends by its end time only.
bool isCountTask(const TaskCells &cells)
{
    return !cells.isEndTimeCell() && !cells.isPriceTask();
}

// The end cell's data with `plays` finished plays. The cell keeps at most
// 9999 of them: more would spill into the count (a text repeated all day
// long plays more often), and the scheduler counts on its own.
int endData(const TaskCells &cells, int plays)
{
    return TaskCells::kCountUnit * cells.execTimes() + qBound(0, plays, TaskCells::kCountUnit - 1);
}

int timeMs(QTime time)
{
    return time.isValid() ? time.msecsSinceStartOfDay() : -1;
}

// Whether two rows have the same record, the finished plays apart: what a
// task's key is made of (TimerDay::keyOf).
bool isSameRecord(const TaskCells &a, const TaskCells &b)
{
    return a.startData == b.startData && a.execTimes() == b.execTimes() && a.startText == b.startText &&
           a.endText == b.endText && a.contentText == b.contentText && a.contentData == b.contentData;
}

} // namespace

TimerScheduler::TimerScheduler(int base, TaskTable &table, StopRequest &stop, QObject *parent)
    : QObject(parent), m_table(table), m_stop(stop), m_indexes(base, Modes::kIndexRange),
      m_audioIndex(m_indexes.take())
{
}

void TimerScheduler::setDayFile(const QString &path)
{
    m_day = TimerDay(path);
    m_tasks.clear();
}

TimerScheduler::Batch::Batch(TimerScheduler &scheduler) : m_scheduler(scheduler)
{
    if (m_scheduler.m_batchDepth++ == 0)
        m_scheduler.m_day.holdWrites();
}

TimerScheduler::Batch::~Batch()
{
    if (--m_scheduler.m_batchDepth > 0)
        return;
    m_scheduler.m_day.releaseWrites();
    if (m_scheduler.m_statusPending) {
        m_scheduler.m_statusPending = false;
        emit m_scheduler.statusChanged();
    }
}

void TimerScheduler::noteStatusChange()
{
    if (m_batchDepth > 0)
        m_statusPending = true;
    else
        emit statusChanged();
}

TimerScheduler::Rows TimerScheduler::readRows() const
{
    Rows rows;
    const int count = m_table.rowCount();
    rows.list.resize(count);
    // Unless a record has changed, every key is what it was last time.
    bool changed = m_knownKeys.size() != count;
    m_knownKeys.resize(count);
    for (int row = 0; row < count; ++row) {
        Row &r = rows.list[row];
        r.cells = m_table.taskCells(row);
        r.enabled = m_table.isTaskEnabled(row);
        KnownKey &known = m_knownKeys[row];
        if (known.firstKey.isEmpty() || !isSameRecord(known.cells, r.cells)) {
            known.cells = r.cells;
            known.firstKey = TimerDay::keyOf(r.cells, 0);
            known.startClockMs = timeMs(r.cells.startClock());
            known.endClockMs = timeMs(r.cells.endClock());
            changed = true;
        }
    }
    if (changed) {
        // A record that stands more than once is told apart by how often it
        // stands above.
        QHash<QString, int> seen;
        seen.reserve(count);
        for (KnownKey &known : m_knownKeys) {
            const int occurrence = seen[known.firstKey]++;
            known.key = occurrence == 0 ? known.firstKey : TimerDay::keyOf(known.cells, occurrence);
        }
    }
    for (int row = 0; row < count; ++row) {
        Row &r = rows.list[row];
        const KnownKey &known = m_knownKeys[row];
        r.key = known.key;
        r.startClockMs = known.startClockMs;
        r.endClockMs = known.endClockMs;
    }
    rows.due.resize(count);
    rows.end.resize(count);
    return rows;
}

TimerScheduler::TaskState &TimerScheduler::stateOf(const Rows &rows, int row)
{
    if (!m_day.date().isValid())
        m_day.begin(Clock::instance().today());
    const QString &key = rows[row].key;
    auto it = m_tasks.find(key);
    if (it != m_tasks.end())
        return *it;
    TaskState state;
    if (m_day.contains(key)) {
        // Played before a restart: done or under way, never new.
        const TimerDay::Task known = m_day.task(key);
        state.plays = known.plays;
        state.started = known.plays > 0 || known.ended;
        state.ended = known.ended;
        state.endedMs = known.endedMs;
    }
    rows.forgetTimesFrom(row);
    return *m_tasks.insert(key, state);
}

int TimerScheduler::rowOfKey(const Rows &rows, const QString &key) const
{
    if (key.isEmpty())
        return -1;
    if (rows.rowOfKey.isEmpty()) {
        rows.rowOfKey.reserve(rows.size());
        for (int row = 0; row < rows.size(); ++row) {
            if (!rows.rowOfKey.contains(rows[row].key))
                rows.rowOfKey.insert(rows[row].key, row);
        }
    }
    return rows.rowOfKey.value(key, -1);
}

int TimerScheduler::dueMs(const Rows &rows, int row) const
{
    workOutTimes(rows, row);
    return rows.due[row];
}

int TimerScheduler::endMs(const Rows &rows, int row) const
{
    workOutTimes(rows, row);
    return rows.end[row];
}

void TimerScheduler::workOutTimes(const Rows &rows, int row) const
{
    for (int r = rows.timesKnown; r <= row; ++r) {
        const TaskCells &cells = rows[r].cells;
        int due = -1;
        if (cells.isClockStart()) {
            due = rows[r].startClockMs;
        } else if (r > 0) {
            const int above = rows.end[r - 1];
            due = above < 0 ? -1 : above + cells.startData * 1000;
        }
        int end = due;
        const auto state = m_tasks.constFind(rows[r].key);
        if (state != m_tasks.cend() && state->ended && state->endedMs >= 0) {
            end = state->endedMs;
        } else if (cells.isEndTimeCell() && rows[r].endClockMs >= 0) {
            end = rows[r].endClockMs + kEndMinuteMs;
        }
        // Otherwise the plays take seconds, the grace minutes; an end that is
        // no time ends the task as soon as it starts.
        rows.due[r] = due;
        rows.end[r] = end;
    }
    rows.timesKnown = std::max(rows.timesKnown, row + 1);
}

bool TimerScheduler::isPassed(const Row &row) const
{
    return m_tasks.value(row.key).missed || !row.enabled;
}

bool TimerScheduler::isDue(const Rows &rows, int row, int now, uint32_t tick) const
{
    const TaskCells &cells = rows[row].cells;
    if (cells.isClockStart()) {
        // A start that is no time never makes the task wait.
        const int start = rows[row].startClockMs;
        return start < 0 || now >= start;
    }
    if (row == 0)
        return true;
    const qint64 delay = qint64(cells.startData) * 1000;
    const Row &above = rows[row - 1];
    const TaskState aboveState = m_tasks.value(above.key);
    if (aboveState.ended) {
        if (aboveState.endTickKnown)
            return Clock::elapsed(aboveState.endTick, tick) >= delay;
        return aboveState.endedMs < 0 || now >= aboveState.endedMs + delay;
    }
    // The task above has had its day without playing, or is switched off:
    // this one follows the time it would have ended.
    if (isPassed(above)) {
        const int end = endMs(rows, row - 1);
        return end < 0 || now >= end + delay;
    }
    return false;
}

bool TimerScheduler::Play()
{
    if (m_playState == PlayState::Playing)
        return false;
    const Batch batch(*this);
    m_playState = PlayState::Playing;
    m_stop = false;
    const Rows rows = readRows();
    for (int row = 0; row < rows.size(); ++row)
        stateOf(rows, row);
    showDay(rows);
    markLateTasks(readRows());
    noteStatusChange();
    return true;
}

void TimerScheduler::startDay()
{
    const Batch batch(*this);
    const QDate today = Clock::instance().today();
    if (m_day.date() != today) {
        // A text still out belongs to the day that has ended.
        m_speakingKey.clear();
        m_tasks.clear();
        m_day.begin(today);
    }
    if (m_playPrice)
        stopPriceList(Clock::instance().tickCount());
    m_airKey.clear();
    m_priceKey.clear();
    for (int row = 0; row < m_table.rowCount(); ++row)
        m_table.rearmTask(row);
    const Rows rows = readRows();
    for (int row = 0; row < rows.size(); ++row)
        stateOf(rows, row);
    showDay(rows);
    if (m_playState == PlayState::Playing)
        markLateTasks(readRows());
    noteStatusChange();
}

void TimerScheduler::showDay(const Rows &rows)
{
    for (int row = 0; row < rows.size(); ++row) {
        const TaskState state = m_tasks.value(rows[row].key);
        const TaskCells &cells = rows[row].cells;
        if (state.ended || state.missed) {
            m_table.switchTaskOff(row);
            if (state.missed)
                m_table.showMissedTask(row);
            if (!cells.isEndTimeCell() && cells.finishedPlays() != 0)
                m_table.setEndData(row, TaskCells::kCountUnit * cells.execTimes());
        } else if (state.plays > 0 && cells.endData != endData(cells, state.plays)) {
            m_table.setEndData(row, endData(cells, state.plays));
        }
    }
}

void TimerScheduler::setDayWatch(DayWatch *watch)
{
    m_dayWatch = watch;
}

void TimerScheduler::tableChanged()
{
    // A task inserted, edited or put back while the schedule plays starts its
    // day at once, so a task already too late is marked missed there and then.
    const Batch batch(*this);
    if (m_playState == PlayState::Playing) {
        Rows rows = readRows();
        takeInNewTasks(rows);
    }
    noteStatusChange();
}

void TimerScheduler::tableReplaced()
{
    const Batch batch(*this);
    startDay();
    tableChanged();
}

void TimerScheduler::takeInNewTasks(Rows &rows)
{
    const int now = nowMs();
    for (int row = 0; row < rows.size(); ++row) {
        const bool known = m_tasks.contains(rows[row].key);
        const TaskState state = stateOf(rows, row);
        // Today's outcome stays with a task, whatever row it stands in.
        if (rows[row].enabled && (state.ended || state.missed)) {
            m_table.switchTaskOff(row);
            if (state.missed)
                m_table.showMissedTask(row);
            rows[row].enabled = false;
        }
        if (!known && m_playState == PlayState::Playing) {
            markLateTask(rows, row, now);
            rows[row].enabled = m_table.isTaskEnabled(row);
        }
    }
}

void TimerScheduler::rowInserted(int /*row*/)
{
    tableChanged();
}

void TimerScheduler::rowsSwapped(int /*a*/, int /*b*/)
{
    tableChanged();
}

void TimerScheduler::markLateTasks(const Rows &rows)
{
    const int now = nowMs();
    for (int row = 0; row < rows.size(); ++row)
        markLateTask(rows, row, now);
}

void TimerScheduler::markLateTask(const Rows &rows, int row, int now)
{
    const TaskCells &cells = rows[row].cells;
    const TaskState state = m_tasks.value(rows[row].key);
    if (cells.isEndTimeCell() || !rows[row].enabled || state.ended || state.missed)
        return;
    const int due = dueMs(rows, row);
    if (due < 0 || due >= kDayMs || now - due <= kGraceMs)
        return;
    if (state.started) {
        // Under way before the schedule stopped: it has had its day.
        WLOG(LogInfo, "task %d (%s) is over for today: it started at %s", row + 1,
             qUtf8Printable(cells.contentText), qUtf8Printable(hhmm(due)));
        endTask(rows, row, now, Clock::instance().tickCount());
    } else {
        markMissed(rows, row, due);
    }
}

void TimerScheduler::markMissed(const Rows &rows, int row, int due)
{
    const TaskCells &cells = rows[row].cells;
    WLOG(LogInfo, "task %d (%s) missed today: its start %s was more than 10 minutes before %s", row + 1,
         qUtf8Printable(cells.contentText), qUtf8Printable(hhmm(due)),
         qUtf8Printable(Clock::instance().timeOfDay().toString(QStringLiteral("hh:mm:ss"))));
    m_tasks[rows[row].key].missed = true;
    m_table.switchTaskOff(row);
    m_table.showMissedTask(row);
    noteStatusChange();
}

void TimerScheduler::Pause()
{
    m_stop = true;
    if (musicFollowsAnnouncements())
        emit PauseMusic();
    m_playState = PlayState::Paused;
    m_ready = true;
    m_airKey.clear();
    // The price list stops here; the next 开启 starts it again while its
    // task's end time is ahead.
    m_playPrice = false;
    m_priceKey.clear();
    emit StopPriceMode();
    emit statusChanged();
}

void TimerScheduler::TimerOut()
{
    // A new day starts before its first step.
    if (m_dayWatch)
        m_dayWatch->check();
    if (!m_ready)
        return;
    if (musicFollowsAnnouncements() && !m_playPrice && m_airKey.isEmpty() &&
        Clock::elapsed(m_lastPlayTime, Clock::instance().tickCount()) > kIdleMusicMs) {
        emit PauseMusic();
    }
    RunSchedule();
}

void TimerScheduler::RunSchedule()
{
    const Batch batch(*this);
    Rows rows = readRows();
    if (rows.isEmpty()) {
        m_airKey.clear();
        return;
    }
    const uint32_t tick = Clock::instance().tickCount();
    const int now = nowMs();

    // A task seen for the first time (inserted, edited, put back) starts its
    // day now: too late is missed, as when the schedule starts.
    takeInNewTasks(rows);

    // Tasks whose end has come.
    for (int row = 0; row < rows.size(); ++row) {
        const TaskState &state = m_tasks[rows[row].key];
        if (state.ended || state.missed)
            continue;
        const TaskCells &cells = rows[row].cells;
        if (!rows[row].enabled) {
            // Switched off while under way: it ends there and then, so a
            // price list it started does not go on playing.
            if (state.started) {
                qCDebug(lcTimer) << "timer: row" << row << "switched off while running, ending it";
                endTask(rows, row, now, tick);
            }
            continue;
        }
        if (!cells.isEndTimeCell()) {
            if (state.plays >= cells.execTimes()) {
                qCDebug(lcTimer) << "timer: row" << row << "played" << state.plays << "times, done";
                endTask(rows, row, now, tick);
            }
        } else {
            // The end minute lasts up to its last second; a text that is no
            // time ends the task at once.
            const int end = rows[row].endClockMs;
            if (end < 0 || now > end + kEndMinuteMs) {
                qCDebug(lcTimer) << "timer: row" << row << "reached its end time" << cells.endText;
                endTask(rows, row, now, tick);
            }
        }
    }
    for (int row = 0; row < rows.size(); ++row)
        rows[row].enabled = m_table.isTaskEnabled(row);

    // Who speaks next.
    int pick = -1;
    int pickClass = 3;
    int pickDue = 0;
    for (int row = 0; row < rows.size(); ++row) {
        const TaskState state = m_tasks.value(rows[row].key);
        if (!rows[row].enabled || state.ended || state.missed || !isDue(rows, row, now, tick))
            continue;
        // 0: a count task under way; 1: a task that has not started yet;
        // 2: a task with an end time, inside its window.
        const int kind = !state.started ? 1 : isCountTask(rows[row].cells) ? 0 : 2;
        const int due = dueMs(rows, row);
        // Equal moments: the row higher in the table first.
        const bool better =
            kind < pickClass ||
            (kind == pickClass && ((kind == 1 && due < pickDue) || (kind == 2 && due > pickDue)));
        if (better) {
            pick = row;
            pickClass = kind;
            pickDue = due;
        }
    }
    if (pick < 0) {
        if (!m_airKey.isEmpty()) {
            m_airKey.clear();
            noteStatusChange();
        }
        return;
    }

    const Row &chosen = rows[pick];
    TaskState &state = m_tasks[chosen.key];
    const bool takesTheAir = m_airKey != chosen.key;
    if (takesTheAir) {
        qCDebug(lcTimer) << "timer: row" << pick << (state.started ? "goes on" : "starts");
        m_table.showRunningTask(pick);
    }
    if (chosen.cells.isPriceTask()) {
        if (!m_playPrice || m_priceKey != chosen.key) {
            if (m_playPrice)
                stopPriceList(tick);
            m_playPrice = true;
            m_priceKey = chosen.key;
            emit StartPriceMode();
        }
    } else {
        if (m_playPrice)
            stopPriceList(tick);
        m_speakingKey = chosen.key;
        PlayText(chosen.cells.contentData);
    }
    state.started = true;
    m_airKey = chosen.key;
    if (takesTheAir)
        noteStatusChange();
}

void TimerScheduler::endTask(const Rows &rows, int row, int now, uint32_t tick)
{
    const Row &r = rows[row];
    TaskState &state = m_tasks[r.key];
    state.ended = true;
    rows.forgetTimesFrom(row);
    if (r.key == m_priceKey) {
        if (m_playPrice)
            stopPriceList(tick);
        m_priceKey.clear();
    }
    if (state.started) {
        // A delay after this task counts from its last finish report, or from
        // the moment its price list was stopped.
        state.endTickKnown = true;
        state.endTick = (state.reported && !r.cells.isPriceTask()) ? state.lastReportTick : tick;
        state.endedMs = now - int(Clock::elapsed(state.endTick, tick));
    } else {
        // Its time passed without it: what follows goes by its end time.
        state.endTickKnown = false;
        state.endedMs = endMs(rows, row);
        if (state.endedMs < 0)
            state.endedMs = now;
    }
    // What follows this task hangs on its end, known now.
    rows.forgetTimesFrom(row);
    if (!r.cells.isEndTimeCell())
        m_table.setEndData(row, TaskCells::kCountUnit * r.cells.execTimes());
    m_table.switchTaskOff(row);
    if (m_airKey == r.key)
        m_airKey.clear();
    remember(r);
    noteStatusChange();
}

void TimerScheduler::remember(const Row &row)
{
    const TaskState state = m_tasks.value(row.key);
    m_day.remember(row.key, row.cells.contentText,
                   {state.plays, state.ended, state.ended ? state.endedMs : -1});
}

void TimerScheduler::stopPriceList(uint32_t tick)
{
    m_playPrice = false;
    emit StopPriceMode();
    m_lastPlayTime = tick;
}

void TimerScheduler::PlayText(const QString &text)
{
    m_ready = false;
    emit OutAudio(m_audioIndex, SpeechItem::Pause, QString::number(kPauseBeforeTextMs), false);
    if (lowerMusicWhileSpeaking())
        emit MusicSmaller();
    m_audioIndex = m_indexes.take();
    emit OutAudio(m_audioIndex, SpeechItem::Speak, text, true);
    if (musicFollowsAnnouncements())
        emit PlayMusic();
}

int TimerScheduler::ActionFinished(int /*index*/)
{
    // At most one text of ours is out at a time: the report is for the task
    // that said it, wherever its row stands now.
    const uint32_t tick = Clock::instance().tickCount();
    int plays = 0;
    auto it = m_speakingKey.isEmpty() ? m_tasks.end() : m_tasks.find(m_speakingKey);
    if (it != m_tasks.end()) {
        ++it->plays;
        it->reported = true;
        it->lastReportTick = tick;
        const Rows rows = readRows();
        const int row = rowOfKey(rows, m_speakingKey);
        if (row >= 0) {
            const TaskCells &cells = rows[row].cells;
            m_table.setEndData(row, endData(cells, it->plays));
            plays = it->plays % TaskCells::kCountUnit;
            // A task with an end time joins in progress after a restart: only
            // the plays of a count task need to outlive the program.
            if (isCountTask(cells))
                remember(rows[row]);
        }
    }
    m_speakingKey.clear();
    m_lastPlayTime = tick;
    m_ready = true;
    if (lowerMusicWhileSpeaking())
        emit MusicNormal();
    return plays;
}

int TimerScheduler::runningRow() const
{
    return m_airKey.isEmpty() ? -1 : rowOfKey(readRows(), m_airKey);
}

int TimerScheduler::nextRow() const
{
    const Rows rows = readRows();
    int next = -1;
    int nextDue = 0;
    for (int row = 0; row < rows.size(); ++row) {
        const TaskState state = m_tasks.value(rows[row].key);
        if (!rows[row].enabled || state.ended || state.missed || rows[row].key == m_airKey)
            continue;
        const int due = dueMs(rows, row);
        if (next < 0 || due < nextDue) {
            next = row;
            nextDue = due;
        }
    }
    return next;
}
