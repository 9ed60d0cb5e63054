#pragma once

#include <QMutex>
#include <QSet>

// The cloud speech tool processes this program started and that may still run.
// Cache cleaning ends exactly these, never other processes that happen to share
// the tool's name.
class CloudToolRegistry
{
public:
    static CloudToolRegistry &instance();

    void add(qint64 pid);
    // The process has ended; true when terminateAll() ended it (a cleaning
    // did, not a fault of the tool or the network).
    bool remove(qint64 pid);
    QSet<qint64> running() const;

    // Ends every registered process; returns how many were signalled.
    int terminateAll();

private:
    CloudToolRegistry() = default;
    mutable QMutex m_lock;
    QSet<qint64> m_pids;
    QSet<qint64> m_terminated; // signalled, not yet removed by their starter
};
