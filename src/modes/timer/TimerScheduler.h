#pragma once

#include "core/IndexCounter.h"
#include "core/Mode.h"

#include <QObject>
#include <QString>

#include <cstdint>

class TaskTable;

// Works through the timetable one row per step, in table order: passes over a
// switched-off row, ends a task whose end condition is met, plays a running
// text task once more, or starts a task whose start condition is met. A task
// that has not ended holds back every row below it.
//
// Times of day and millisecond ticks come from Clock::instance(); durations
// are unsigned tick differences, so they survive the 2^32 wrap.
class TimerScheduler : public QObject
{
    Q_OBJECT

public:
    // `base` is the first speech item index of the mode; indexes stay in its range.
    TimerScheduler(int base, TaskTable &table, QObject *parent = nullptr);

    // Starts or resumes at the first row. Returns false, changing nothing, when
    // the schedule is already playing.
    bool Play();
    // Stops the schedule, cuts the current speech and stops a running price list.
    void Pause();
    // One tick: the idle music check and one scheduler step, unless a text of
    // ours is still waiting for its finish report.
    void TimerOut();
    void RunSchedule();
    // Queues one play of `text`: a 900 ms pause item, then the text with a report.
    void PlayText(const QString &text);
    // A text of ours has been spoken (or cut). Counts the play for the current
    // row and returns that row's finished plays (0 when the row is gone).
    int ActionFinished(int index);

    PlayState playState() const { return m_playState; }
    int currentIndex() const { return m_currentIndex; }
    bool isReady() const { return m_ready; }
    bool isTaskRunning() const { return m_currentTaskRunning; }
    bool isPlayingPrice() const { return m_playPrice; }
    uint32_t lastPlayTime() const { return m_lastPlayTime; }
    int audioIndex() const { return m_audioIndex; }

    // Music is paused once no task has spoken for longer than this.
    static constexpr uint32_t kIdleMusicMs = 10000;
    static constexpr int kPauseBeforeTextMs = 900;

signals:
    void OutAudio(int index, int type, QString content, bool needFinisheReport);
    void StartPriceMode();
    void StopPriceMode();
    void PlayMusic();
    void PauseMusic();
    void MusicSmaller();
    void MusicNormal();

private:
    // Ends the task in the current row and moves on to the next row.
    void endCurrentTask(bool stopPriceList, uint32_t tick);
    void stopPriceList(uint32_t tick);

    TaskTable &m_table;
    IndexCounter m_indexes;
    PlayState m_playState = PlayState::Stopped;
    int m_currentIndex = 0;
    bool m_ready = true;
    bool m_currentTaskRunning = false;
    bool m_playPrice = false;
    uint32_t m_lastPlayTime = 0;
    int m_audioIndex;
};
