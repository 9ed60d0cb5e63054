#include "modes/timer/TimerScheduler.h"

#include "common/Clock.h"
#include "common/Globals.h"
#include "core/AppSettings.h"
#include "core/SpeechItem.h"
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

} // namespace

TimerScheduler::TimerScheduler(int base, TaskTable &table, QObject *parent)
    : QObject(parent), m_table(table), m_indexes(base, Modes::kIndexRange), m_audioIndex(m_indexes.take())
{
}

bool TimerScheduler::Play()
{
    if (m_playState == PlayState::Playing)
        return false;
    m_playState = PlayState::Playing;
    g_stopPlay = false;
    m_currentIndex = 0;
    return true;
}

void TimerScheduler::Pause()
{
    g_stopPlay = true;
    if (musicFollowsAnnouncements())
        emit PauseMusic();
    m_playState = PlayState::Paused;
    m_ready = true;
    m_currentTaskRunning = false;
    emit StopPriceMode();
}

void TimerScheduler::TimerOut()
{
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
    if (m_currentIndex >= 0 && m_currentIndex < m_table.rowCount()) {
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
