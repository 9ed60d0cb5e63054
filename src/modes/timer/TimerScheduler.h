#pragma once

#include "core/IndexCounter.h"
#include "core/Mode.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>

#include <cstdint>

class DayWatch;
class StopRequest;
class TaskTable;

// Works through the timetable one row per step, in table order: passes over a
// switched-off row, ends a task whose end condition is met, plays a running
// text task once more, or starts a task whose start condition is met. A task
// that has not ended holds back every row below it.
//
// Times of day and millisecond ticks come from Clock::instance(); durations
// are unsigned tick differences, so they survive the 2^32 wrap.
//
// The timetable is a day's: at midnight every task is armed again and the
// schedule starts over at the first row (startDay). It never plays the past:
// whenever the schedule starts at a time T (开启, start-up, a new list, a new
// day), a task that starts at a clock time, ends after a number of plays and
// would have started more than kGraceMs before T is not played that day, and
// is marked missed. A task that ends at a clock time still ahead joins in
// progress. A clock start of 00:00 belongs to the start of the day: reached
// later than the grace (after a task of the evening) it waits for the next day.
class TimerScheduler : public QObject
{
    Q_OBJECT

public:
    // `base` is the first speech item index of the mode; indexes stay in its
    // range. `stop` is the speech worker's stop request.
    TimerScheduler(int base, TaskTable &table, StopRequest &stop, QObject *parent = nullptr);

    // Starts or resumes at the first row; tasks already too late are marked
    // missed. Returns false, changing nothing, when the schedule is already playing.
    bool Play();
    // The day starts over (midnight, or the table filled anew): every task is
    // armed again, a running price list stops, the next step looks at the
    // first row, and while playing the tasks already too late are marked
    // missed. A text still being spoken finishes, but its report counts for
    // no task of the new day.
    void startDay();
    // Checked before every tick, so that a new day has started before its
    // first step. Without one, the schedule knows no days.
    void setDayWatch(DayWatch *watch);
    // A row was inserted at `row` under the running schedule: the scheduler
    // goes on with the task it was on, and a new row ahead of it is armed.
    void rowInserted(int row);
    // Rows `a` and `b` changed places: the scheduler stays with its task.
    void rowsSwapped(int a, int b);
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
    // How late a task may still start when the schedule starts after its time.
    static constexpr int kGraceMs = 10 * 60 * 1000;

signals:
    void OutAudio(int index, int type, QString content, bool needFinisheReport);
    void StartPriceMode();
    void StopPriceMode();
    void PlayMusic();
    void PauseMusic();
    void MusicSmaller();
    void MusicNormal();
    // Something the status line shows has changed: a task started, ended or
    // was missed, the schedule started or stopped.
    void statusChanged();

private:
    // Ends the task in the current row and moves on to the next row.
    void endCurrentTask(bool stopPriceList, uint32_t tick);
    void stopPriceList(uint32_t tick);
    // Switches off and marks the count tasks that would have started more
    // than the grace before `start`; all of them, or only the one in `onlyRow`.
    void markMissedTasks(QTime start, int onlyRow = -1);
    void markMissed(int row, const QString &why);

    TaskTable &m_table;
    StopRequest &m_stop;
    IndexCounter m_indexes;
    PlayState m_playState = PlayState::Stopped;
    int m_currentIndex = 0;
    bool m_ready = true;
    bool m_currentTaskRunning = false;
    bool m_playPrice = false;
    uint32_t m_lastPlayTime = 0;
    int m_audioIndex;
    // Reports still to come for texts of a day that has ended.
    int m_reportsToDrop = 0;
    QPointer<DayWatch> m_dayWatch;
};
