#pragma once

#include "music/LoudnessStore.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <memory>

class QThread;

// Measures the music tracks in the background, each once: a thread of its own
// at the lowest priority decodes one file at a time, so neither the GUI nor
// the start of a track ever waits for it. Results go into the store (and its
// file) on the GUI thread, and measured() tells who wants to know.
class LoudnessScanner : public QObject
{
    Q_OBJECT

public:
    // `storePath`: the loudness file; empty for LoudnessStore::defaultPath().
    explicit LoudnessScanner(const QString &storePath = QString(), QObject *parent = nullptr);
    // Abandons the file being measured and ends the thread.
    ~LoudnessScanner() override;

    // The measurement of a track, if it still describes the file.
    std::optional<MusicLevel::Measured> lookup(const QString &track) const { return m_store.lookup(track); }

    // Queues the tracks not measured yet (nor queued); returns at once.
    void request(const QStringList &tracks);
    // Tracks queued or being measured.
    int pending() const { return int(m_pending.size()); }

signals:
    // `track` has been measured (or found unreadable: then lookup stays empty).
    void measured(const QString &track);

private:
    void onMeasured(const QString &track, qint64 size, qint64 mtimeMs, bool ok, double lufs, double peakDb);

    LoudnessStore m_store;
    QSet<QString> m_pending;
    QThread *m_thread;
    QObject *m_worker; // lives on m_thread
    std::shared_ptr<std::atomic<bool>> m_cancel;
};
