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
    return QTime::fromMSecsSinceStartOfDay(msOfDay % kDayMs).toString(QStringLiteral("hh:mm"));
}

} // namespace

TimerScheduler::TimerScheduler(int base, TaskTable &table, StopRequest &stop, QObject *parent)
    : QObject(parent), m_table(table), m_stop(stop), m_indexes(base, Modes::kIndexRange),
      m_audioIndex(m_indexes.take())
{
}

bool TimerScheduler::Play()
{
    if (m_playState == PlayState::Playing)
        return false;
    m_playState = PlayState::Playing;
    m_stop = false;
    m_currentIndex = 0;
    markMissedTasks(Clock::instance().timeOfDay());
    emit statusChanged();
    return true;
}

void TimerScheduler::startDay()
{
    const uint32_t tick = Clock::instance().tickCount();
    if (!m_ready)
        m_reportsToDrop = 1;
    if (m_playPrice)
        stopPriceList(tick);
    m_currentTaskRunning = false;
    m_currentIndex = 0;
    for (int row = 0; row < m_table.rowCount(); ++row)
        m_table.rearmTask(row);
    if (m_playState == PlayState::Playing)
        markMissedTasks(Clock::instance().timeOfDay());
    emit statusChanged();
}

void TimerScheduler::setDayWatch(DayWatch *watch)
{
    m_dayWatch = watch;
}

void TimerScheduler::rowInserted(int row)
{
    if (m_currentTaskRunning) {
        // The running task goes on; its row has moved down.
        if (row <= m_currentIndex)
            ++m_currentIndex;
    } else if (row < m_currentIndex) {
        // The steps walk down again from the new row, passing over the
        // switched-off rows below it, so the new task is not left behind.
        m_currentIndex = row;
    }
    // Armed like the others when the schedule started: too late is missed.
    if (m_playState == PlayState::Playing)
        markMissedTasks(Clock::instance().timeOfDay(), row);
    emit statusChanged();
}

void TimerScheduler::rowsSwapped(int a, int b)
{
    if (m_currentIndex == a)
        m_currentIndex = b;
    else if (m_currentIndex == b)
        m_currentIndex = a;
    emit statusChanged();
}

void TimerScheduler::markMissedTasks(QTime start, int onlyRow)
{
    const int startMs = start.msecsSinceStartOfDay();
    // When each task would have started, as far as the table tells: a delay
    // counts from the end of the task above (its end minute, or for a count
    // task its own start: the plays take seconds, the grace minutes).
    int aboveEnds = -1; // unknown
    for (int row = 0; row < m_table.rowCount(); ++row) {
        const TaskCells cells = m_table.taskCells(row);
        int starts = -1;
        if (cells.isClockStart()) {
            const QTime clock = cells.startClock();
            if (clock.isValid())
                starts = clock.msecsSinceStartOfDay();
        } else if (aboveEnds >= 0) {
            starts = aboveEnds + cells.startData * 1000;
        }
        if (cells.isEndTimeCell()) {
            const QTime end = cells.endClock();
            aboveEnds = end.isValid() ? end.msecsSinceStartOfDay() + kEndMinuteMs : -1;
        } else {
            aboveEnds = starts;
        }
        if (starts < 0 || starts >= kDayMs || cells.isEndTimeCell() || !m_table.isTaskEnabled(row))
            continue;
        if (onlyRow >= 0 && row != onlyRow)
            continue;
        if (startMs - starts > kGraceMs) {
            markMissed(row, QStringLiteral("its start %1 was more than 10 minutes before %2")
                                .arg(hhmm(starts), start.toString(QStringLiteral("hh:mm:ss"))));
        }
    }
}

void TimerScheduler::markMissed(int row, const QString &why)
{
    const TaskCells cells = m_table.taskCells(row);
    WLOG(LogInfo, "task %d (%s) missed today: %s", row + 1, qUtf8Printable(cells.contentText),
         qUtf8Printable(why));
    m_table.switchTaskOff(row);
    m_table.showMissedTask(row);
}

void TimerScheduler::Pause()
{
    m_stop = true;
    if (musicFollowsAnnouncements())
        emit PauseMusic();
    m_playState = PlayState::Paused;
    m_ready = true;
    m_currentTaskRunning = false;
    m_reportsToDrop = 0;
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
    if (musicFollowsAnnouncements() && !m_playPrice && !m_currentTaskRunning &&
        Clock::elapsed(m_lastPlayTime, Clock::instance().tickCount()) > kIdleMusicMs) {
        emit PauseMusic();
    }
    RunSchedule();
}

void TimerScheduler::RunSchedule()
{
    const int rows = m_table.rowCount();
    if (rows <= 0)
        return;
    if (m_currentIndex >= rows || m_currentIndex < 0)
        m_currentIndex = 0;
    const int row = m_currentIndex;
    const uint32_t tick = Clock::instance().tickCount();

    if (!m_table.isTaskEnabled(row)) {
        // A task whose box is cleared while it runs ends here like any other
        // task, so the next row does not inherit its running state and a price
        // list it started does not go on playing.
        if (m_currentTaskRunning) {
            qCDebug(lcTimer) << "timer: row" << row << "switched off while running, ending it";
            endCurrentTask(m_playPrice, tick);
        } else {
            qCDebug(lcTimer) << "timer: row" << row << "is switched off";
            ++m_currentIndex;
        }
        return;
    }

    const TaskCells cells = m_table.taskCells(row);
    const QTime now = Clock::instance().timeOfDay();

    if (!cells.isEndTimeCell()) {
        if (cells.finishedPlays() >= cells.execTimes()) {
            qCDebug(lcTimer) << "timer: row" << row << "played" << cells.finishedPlays() << "times, done";
            endCurrentTask(false, tick);
            return;
        }
    } else {
        // The end minute lasts up to its last second; a text that is no time
        // ends the task at once.
        const QTime end =
            QTime::fromString(cells.endText + QStringLiteral(":59"), QStringLiteral("hh:mm:ss"));
        if (!end.isValid() || now > end) {
            qCDebug(lcTimer) << "timer: row" << row << "reached its end time" << cells.endText;
            endCurrentTask(cells.isPriceTask() && m_playPrice, tick);
            return;
        }
    }

    if (m_currentTaskRunning) {
        if (!cells.isPriceTask())
            PlayText(cells.contentData);
        return;
    }

    if (!cells.isClockStart()) {
        const qint64 waited = Clock::elapsed(m_lastPlayTime, tick);
        if (waited < qint64(cells.startData) * 1000)
            return;
    } else {
        const QTime start = cells.startClock();
        if (start.isValid() && now < start)
            return;
        // Every time of day is past 00:00: a task of the day's first minute
        // reached late in the day (behind a task of the evening) is the next
        // day's, which starts over at midnight.
        if (start == QTime(0, 0) && !cells.isEndTimeCell() && now.msecsSinceStartOfDay() > kGraceMs) {
            markMissed(row, QStringLiteral("00:00 belongs to the next day, reached at %1")
                                .arg(now.toString(QStringLiteral("hh:mm:ss"))));
            ++m_currentIndex;
            emit statusChanged();
            return;
        }
    }

    qCDebug(lcTimer) << "timer: row" << row << "starts";
    m_table.showRunningTask(row);
    if (cells.isPriceTask()) {
        m_playPrice = true;
        emit StartPriceMode();
    } else {
        if (m_playPrice)
            stopPriceList(tick);
        PlayText(cells.contentData);
    }
    m_currentTaskRunning = true;
    emit statusChanged();
}

void TimerScheduler::endCurrentTask(bool stopPrices, uint32_t tick)
{
    const int row = m_currentIndex;
    if (stopPrices)
        stopPriceList(tick);
    const TaskCells cells = m_table.taskCells(row);
    if (!cells.isEndTimeCell())
        m_table.setEndData(row, TaskCells::kCountUnit * cells.execTimes());
    ++m_currentIndex;
    m_currentTaskRunning = false;
    m_table.switchTaskOff(row);
    emit statusChanged();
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
    // Every report that reaches timer mode counts for the current row: at most
    // one text of ours is out at a time.
    int plays = 0;
    if (m_reportsToDrop > 0) {
        // The text of a day that has ended: no task of today has played.
        --m_reportsToDrop;
    } else if (m_currentIndex >= 0 && m_currentIndex < m_table.rowCount()) {
        const int data = m_table.taskCells(m_currentIndex).endData + 1;
        m_table.setEndData(m_currentIndex, data);
        plays = data % TaskCells::kCountUnit;
    }
    m_lastPlayTime = Clock::instance().tickCount();
    m_ready = true;
    if (lowerMusicWhileSpeaking())
        emit MusicNormal();
    return plays;
}
