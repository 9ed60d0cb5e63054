#include "history/PlayHistory.h"

#include "common/SystemCodec.h"
#include "history/HistoryCsv.h"
#include "log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

PlayHistory::PlayHistory(const QString &folder, int keepDays) : m_folder(folder), m_keepDays(keepDays)
{
    m_writer = std::jthread([this](std::stop_token stop) { run(stop); });
}

PlayHistory::~PlayHistory()
{
    // The writer ends once the queue is empty.
    m_writer.request_stop();
    m_writer.join();
}

QString PlayHistory::folderIn(const QString &dataDir)
{
    return QDir(dataDir).absoluteFilePath(QStringLiteral("history"));
}

QString PlayHistory::dayFile(const QString &folder, const QDate &day)
{
    return QDir(folder).absoluteFilePath(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".csv"));
}

void PlayHistory::record(const PlayRecord &record)
{
    {
        std::lock_guard lock(m_lock);
        m_queue.push_back(record);
        ++m_queuedCount;
    }
    m_changed.notify_all();
    if (m_observer)
        m_observer(record);
    std::vector<std::function<void(const PlayRecord &)>> observers;
    {
        std::lock_guard lock(m_observersLock);
        observers = m_observers;
    }
    for (const auto &observer : observers)
        observer(record);
}

void PlayHistory::addObserver(std::function<void(const PlayRecord &)> observer)
{
    std::lock_guard lock(m_observersLock);
    m_observers.push_back(std::move(observer));
}

void PlayHistory::flush()
{
    std::unique_lock lock(m_lock);
    const quint64 target = m_queuedCount;
    m_changed.wait(lock, [&] { return m_writtenCount >= target; });
}

void PlayHistory::run(std::stop_token stop)
{
    for (;;) {
        PlayRecord next;
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, stop, [&] { return !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping, and everything is written
            next = m_queue.front();
            m_queue.pop_front();
        }

        const QDate day = next.start.date();
        if (day != m_lastPruned) {
            prune(m_folder, day, m_keepDays);
            m_lastPruned = day;
        }
        QString error;
        if (append(m_folder, next, &error)) {
            if (m_failing)
                WLOG(LogInfo, "%s", "play history written again");
            m_failing = false;
        } else if (!m_failing) {
            // Once per outage: a full disk would otherwise fill the log too.
            WLOG(LogError, "cannot write the play history: %s", sys(error).constData());
            m_failing = true;
        }

        {
            std::lock_guard lock(m_lock);
            ++m_writtenCount;
        }
        m_changed.notify_all();
    }
}

bool PlayHistory::append(const QString &folder, const PlayRecord &record, QString *error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    QFile file(dayFile(folder, record.start.date()));
    // Unbuffered, so a failed write shows in write() itself and not later in
    // a close that could no longer tell which bytes were lost.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    const qint64 before = file.size();
    QByteArray bytes = HistoryCsv::row(record);
    if (before == 0)
        bytes.prepend(HistoryCsv::fileStart());
    if (file.write(bytes) == bytes.size() && file.flush())
        return true;
    *error = file.errorString();
    // Take the part that was written back out: the next row must not be glued
    // to half a row.
    file.resize(before);
    return false;
}

QList<PlayRecord> PlayHistory::readDay(const QString &folder, const QDate &day, int *damagedRows)
{
    QFile file(dayFile(folder, day));
    if (damagedRows)
        *damagedRows = 0;
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const HistoryCsv::Parsed parsed = HistoryCsv::parse(file.readAll());
    if (damagedRows)
        *damagedRows = parsed.damagedRows;
    return parsed.records;
}

void PlayHistory::prune(const QString &folder, const QDate &today, int keepDays)
{
    static const QRegularExpression dayName(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})\\.csv$"));
    const QDate oldest = today.addDays(-keepDays);
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.csv")}, QDir::Files)) {
        const QRegularExpressionMatch match = dayName.match(name);
        if (!match.hasMatch())
            continue; // not one of ours: leave it alone
        const QDate day = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
        if (day.isValid() && day < oldest && !QFile::remove(dir.absoluteFilePath(name)))
            WLOG(LogWarning, "cannot remove old play history %s", sys(name).constData());
    }
}
