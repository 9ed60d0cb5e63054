#pragma once

#include "core/IndexCounter.h"
#include "core/Mode.h"
#include "modes/timer/TimerDay.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>

#include <algorithm>
#include <cstdint>

class DayWatch;
class StopRequest;
class TaskTable;

// Plays the timetable. A task with a clock start is due at its clock time
// every day, wherever its row stands; a task that starts "after the last
// task" follows the row above it, and is due its delay after that task has
// ended. The table order decides only between tasks due at the same moment.
//
// One task holds the air at a time, and a text is never cut. Between two
// texts the next speaker is, in this order: the task with a play count that
// is under way (its plays belong together); a due task that has not started
// yet, the earliest due first; a task with an end time inside its window (a
// text repeated, or the price list), the latest due first. So a task with an
// end time gives way to every task that falls due inside its window and
// carries on after it; a price list stops for a text and starts again.
//
// A task plays at most once a day (its count of plays, or its window), and
// the day remembers it across restarts (TimerDay). The schedule never plays
// the past: whenever it starts at a time T (开启, start-up, a new list, a new
// day, a task inserted while it runs), a task that ends after a number of
// plays, has not started and was due more than kGraceMs before T is not
// played that day and is marked missed; one that had started is over. A task
// that ends at a clock time still ahead joins in progress.
//
// Times of day and millisecond ticks come from Clock::instance(); durations
// are unsigned tick differences, so they survive the 2^32 wrap. At midnight
// every task is armed again (startDay).
class TimerScheduler : public QObject
{
    Q_OBJECT

public:
    // `base` is the first speech item index of the mode; indexes stay in its
    // range. `stop` is the speech worker's stop request.
    TimerScheduler(int base, TaskTable &table, StopRequest &stop, QObject *parent = nullptr);

    StopRequest &stopRequest() const { return m_stop; }

    // Where the day is remembered (TimerDay); without it, only in memory.
    void setDayFile(const QString &path);

    // Starts or resumes; tasks already too late are marked missed. Returns
    // false, changing nothing, when the schedule is already playing.
    bool Play();
    // The day starts over (midnight, or the table filled anew): every task is
    // armed again, apart from what today has already played, a running price
    // list stops, and while playing the tasks already too late are marked
    // missed. On a new date a text still being spoken finishes, but its report
    // counts for no task of the new day.
    void startDay();
    // Checked before every tick, so that a new day has started before its
    // first step. Without one, the schedule knows no days.
    void setDayWatch(DayWatch *watch);
    // The table changed under the schedule (a row inserted, moved, edited or
    // deleted). Tasks are followed by what they are, not by their rows, so
    // nothing is skipped; the status line is brought up to date.
    void tableChanged();
    // The whole table was filled anew (a file, a plan): its day starts over
    // as with startDay(), and the status line is told once.
    void tableReplaced();
    void rowInserted(int row);
    void rowsSwapped(int a, int b);
    // Stops the schedule, cuts the current speech and stops a running price list.
    void Pause();
    // One tick: the idle music check and one scheduler step, unless a text of
    // ours is still waiting for its finish report.
    void TimerOut();
    void RunSchedule();
    // Queues one play of `text`: a 900 ms pause item, then the text with a report.
    void PlayText(const QString &text);
    // A text of ours has been spoken (or cut). Counts the play for the task
    // that said it and returns that task's finished plays (0 when it is gone).
    int ActionFinished(int index);

    PlayState playState() const { return m_playState; }
    // The row of the task that holds the air, -1 when none does.
    int runningRow() const;
    // The row of the task that comes next, -1 when today holds no more.
    int nextRow() const;
    bool isReady() const { return m_ready; }
    bool isTaskRunning() const { return runningRow() >= 0; }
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
    // was missed, the schedule started or stopped, the table changed.
    void statusChanged();

private:
    // What the scheduler knows of a task today.
    struct TaskState
    {
        int plays = 0;
        bool started = false;
        bool ended = false;
        bool missed = false;
        int endedMs = -1;          // time of day it ended
        bool endTickKnown = false; // ended while this program ran: endTick holds
        uint32_t endTick = 0;
        uint32_t lastReportTick = 0;
        bool reported = false;
    };
    // A row as one step sees it.
    struct Row
    {
        QString key;
        TaskCells cells;
        bool enabled = false;
        int startClockMs = -1; // the start and end cells' times of day, -1: no time
        int endClockMs = -1;
    };
    // The table as one step sees it. A task that starts after the last task
    // hangs on the end of the row above, which may hang on the row above it,
    // and so on up the table: the times are worked out in one pass down the
    // table and kept, for the rows above `timesKnown`. A change to a task's
    // end sends the pass back to its row, so a step that walks down the table
    // changing tasks as it goes stays one pass.
    struct Rows
    {
        QList<Row> list;
        mutable QHash<QString, int> rowOfKey; // the first row of each key, once asked for
        mutable QList<int> due;
        mutable QList<int> end;
        mutable int timesKnown = 0;

        int size() const { return int(list.size()); }
        bool isEmpty() const { return list.isEmpty(); }
        const Row &operator[](int row) const { return list[row]; }
        Row &operator[](int row) { return list[row]; }
        void forgetTimesFrom(int row) const { timesKnown = std::min(timesKnown, row); }
    };
    // Gathers what a public call changes in the status line and the day file
    // into one signal and one write at its end, however many tasks it touches.
    class Batch
    {
    public:
        explicit Batch(TimerScheduler &scheduler);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        TimerScheduler &m_scheduler;
    };

    Rows readRows() const;
    // The state of the row's task; a task seen for the first time takes what
    // the day file remembers of it.
    TaskState &stateOf(const Rows &rows, int row);
    // When the task is due, as a time of day: -1 when it never waits (a start
    // that is no time, a delay with no row above); an estimate for a task
    // that follows one not yet ended.
    int dueMs(const Rows &rows, int row) const;
    // When the task ends or ended, as a time of day, as far as is known.
    int endMs(const Rows &rows, int row) const;
    // Works the times out down to `row`, from where they were last known.
    void workOutTimes(const Rows &rows, int row) const;
    // Whether the task's start condition holds now.
    bool isDue(const Rows &rows, int row, int nowMs, uint32_t tick) const;
    // The task has had its day without being played through, or is off.
    bool isPassed(const Row &row) const;
    // Marks the count tasks that should have started more than the grace
    // before now and have not.
    void markLateTasks(const Rows &rows);
    void markLateTask(const Rows &rows, int row, int now);
    void markMissed(const Rows &rows, int row, int due);
    // Gives the tasks seen for the first time their state: what the day file
    // remembers, or, while playing, missed when already too late. `rows`
    // follows the boxes this switches off.
    void takeInNewTasks(Rows &rows);
    void endTask(const Rows &rows, int row, int nowMs, uint32_t tick);
    // Shows today's outcome in the table: ended and missed rows switched off.
    void showDay(const Rows &rows);
    void remember(const Row &row);
    void stopPriceList(uint32_t tick);
    int rowOfKey(const Rows &rows, const QString &key) const;
    // The status line has changed: told now, or at the end of the batch.
    void noteStatusChange();

    // What each row's record gave last time: a table whose records have not
    // changed keeps its keys and times without hashing and reading them anew.
    struct KnownKey
    {
        TaskCells cells;
        QString firstKey; // as if no row above had the same record
        QString key;
        int startClockMs = -1;
        int endClockMs = -1;
    };

    TaskTable &m_table;
    StopRequest &m_stop;
    IndexCounter m_indexes;
    PlayState m_playState = PlayState::Stopped;
    bool m_ready = true;
    bool m_playPrice = false;
    uint32_t m_lastPlayTime = 0;
    int m_audioIndex;
    QPointer<DayWatch> m_dayWatch;

    TimerDay m_day;
    QHash<QString, TaskState> m_tasks;
    QString m_airKey;      // the task that holds the air
    QString m_speakingKey; // the task whose text waits for its report
    QString m_priceKey;    // the task whose price list plays
    mutable QList<KnownKey> m_knownKeys;
    int m_batchDepth = 0;
    bool m_statusPending = false;
};
