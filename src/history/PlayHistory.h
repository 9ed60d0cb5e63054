#pragma once

#include "history/PlayRecord.h"

#include <QDate>
#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

// The play history: one CSV file per day in `folder` ("YYYY-MM-DD.csv"),
// appended as items finish. record() only queues: the speech worker calls it
// and must never wait for a disk. A writer thread appends the rows; a row
// that cannot be written whole is taken back out of the file, so a full
// disk leaves no half rows, and the failure is logged once per outage.
// Day files older than `keepDays` are deleted at start and at each new day.
class PlayHistory
{
public:
    explicit PlayHistory(const QString &folder, int keepDays = kKeepDays);
    // Writes what is still queued, then stops the writer.
    ~PlayHistory();

    PlayHistory(const PlayHistory &) = delete;
    PlayHistory &operator=(const PlayHistory &) = delete;

    static constexpr int kKeepDays = 90;

    // The history folder inside the data folder.
    static QString folderIn(const QString &dataDir);
    static QString dayFile(const QString &folder, const QDate &day);

    // Safe from any thread; returns at once.
    void record(const PlayRecord &record);
    // Also hands each record to `observer`, on the thread that records it
    // (the speech worker's): it must return at once. Set before recording starts.
    void setObserver(std::function<void(const PlayRecord &)> observer) { m_observer = std::move(observer); }
    // One more observer like the one above, which may come at any time (the
    // phone remote is switched on while the program runs). Never removed.
    void addObserver(std::function<void(const PlayRecord &)> observer);
    // Returns when every record queued before the call is written (or failed).
    void flush();

    QString folder() const { return m_folder; }

    // Reads one day's file; missing files give no records.
    static QList<PlayRecord> readDay(const QString &folder, const QDate &day, int *damagedRows = nullptr);

    // Appends one record to its day's file, writing the header first when the
    // file is new. On failure the file is as it was and `error` says why.
    static bool append(const QString &folder, const PlayRecord &record, QString *error);

    // Deletes day files more than `keepDays` days before `today`.
    static void prune(const QString &folder, const QDate &today, int keepDays);

private:
    void run(std::stop_token stop);

    const QString m_folder;
    const int m_keepDays;
    std::mutex m_lock;
    std::condition_variable_any m_changed;
    std::deque<PlayRecord> m_queue;
    quint64 m_queuedCount = 0;  // records ever queued
    quint64 m_writtenCount = 0; // records ever taken off the queue and handled
    bool m_failing = false;     // writer thread only: inside an outage, already logged
    QDate m_lastPruned;         // writer thread only
    std::function<void(const PlayRecord &)> m_observer;
    std::mutex m_observersLock;
    std::vector<std::function<void(const PlayRecord &)>> m_observers;
    std::jthread m_writer; // last: it goes first
};
