#pragma once

#include "modes/timer/TaskCells.h"

#include <QDate>
#include <QHash>
#include <QString>

// What the timetable has done today, task by task: how often each has been
// played and whether (and when) it has ended. Kept in a small file of its own
// in the data folder, so that a restart neither plays a task again nor calls
// it missed; timer.xml keeps its format. Entries of another date count for
// nothing: the file is today's or empty.
//
//   <TimerDay date="2025-06-06">
//       <task key="9f…" title="开门迎客" plays="2" ended="true" endedAt="07:55:08"/>
//   </TimerDay>
//
// A task is known by its record (start, end, title, text) and, for identical
// records, by how many of them stand above it: a task moved up or down stays
// the same task, an edited one is a new one.
class TimerDay
{
public:
    struct Task
    {
        int plays = 0;
        bool ended = false;
        int endedMs = -1; // time of day it ended, -1: unknown
        bool operator==(const Task &other) const = default;
    };

    // An empty path keeps the day in memory only.
    explicit TimerDay(const QString &path = QString());

    static QString fileName() { return QStringLiteral("TimerDay.xml"); }
    // `occurrence`: how many rows with the same record stand above this one.
    static QString keyOf(const TaskCells &cells, int occurrence);

    // Makes `date` the day: reads the file when it is of that date, and
    // forgets everything of another day.
    void begin(QDate date);
    QDate date() const { return m_date; }

    bool contains(const QString &key) const { return m_tasks.contains(key); }
    Task task(const QString &key) const { return m_tasks.value(key); }
    // Remembers the task and writes the file (a failure is logged once until
    // a write works again; the timetable runs on from memory).
    void remember(const QString &key, const QString &title, const Task &task);
    // While held, what is remembered waits in memory; the last release
    // writes it in one go (a step that ends a thousand tasks writes once).
    void holdWrites();
    void releaseWrites();

private:
    void load();
    bool save();
    // Writes the file, logging a failure once until a write works again.
    void write();

    QString m_path;
    QDate m_date;
    QHash<QString, Task> m_tasks;
    QHash<QString, QString> m_titles;
    bool m_failing = false;
    int m_holds = 0;
    bool m_unwritten = false;
};
