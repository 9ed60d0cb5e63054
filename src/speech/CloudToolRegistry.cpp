#include "speech/CloudToolRegistry.h"

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <csignal>
#include <sys/types.h>
#endif

CloudToolRegistry &CloudToolRegistry::instance()
{
    static CloudToolRegistry registry;
    return registry;
}

void CloudToolRegistry::add(qint64 pid)
{
    QMutexLocker lock(&m_lock);
    m_pids.insert(pid);
}

bool CloudToolRegistry::remove(qint64 pid)
{
    QMutexLocker lock(&m_lock);
    m_pids.remove(pid);
    return m_terminated.remove(pid);
}

QSet<qint64> CloudToolRegistry::running() const
{
    QMutexLocker lock(&m_lock);
    return m_pids;
}

int CloudToolRegistry::terminateAll()
{
    QMutexLocker lock(&m_lock);
    int count = 0;
    for (qint64 pid : std::as_const(m_pids)) {
        if (pid <= 0)
            continue;
#if defined(Q_OS_WIN)
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
            if (TerminateProcess(h, 1))
                ++count;
            CloseHandle(h);
        }
#else
        if (::kill(pid_t(pid), SIGKILL) == 0)
            ++count;
#endif
        m_terminated.insert(pid);
    }
    // The worker that started them reaps them and removes the ids; clearing
    // here keeps a second clean from signalling a reused id.
    m_pids.clear();
    return count;
}
