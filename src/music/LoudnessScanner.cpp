#include "music/LoudnessScanner.h"

#include "common/SystemCodec.h"
#include "log/Log.h"
#include "music/TrackLoudness.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace {
// Ending the thread waits for the file being decoded to notice the cancel,
// which it does between two blocks.
constexpr int kShutdownWaitMs = 3000;
} // namespace

LoudnessScanner::LoudnessScanner(const QString &storePath, QObject *parent)
    : QObject(parent), m_store(storePath.isEmpty() ? LoudnessStore::defaultPath() : storePath),
      m_thread(new QThread), m_worker(new QObject), m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    m_thread->setObjectName(QStringLiteral("MusicLoudness"));
    m_worker->moveToThread(m_thread);
    m_thread->start(QThread::LowestPriority);
}

LoudnessScanner::~LoudnessScanner()
{
    m_cancel->store(true);
    QObject *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->deleteLater(); }, Qt::QueuedConnection);
    m_thread->quit();
    if (m_thread->wait(kShutdownWaitMs)) {
        delete m_thread;
    } else {
        WLOG(LogWarning, "music loudness thread did not stop within %d ms; left behind", kShutdownWaitMs);
    }
}

void LoudnessScanner::request(const QStringList &tracks)
{
    for (const QString &track : tracks) {
        if (track.isEmpty() || m_pending.contains(track) || m_store.lookup(track))
            continue;
        m_pending.insert(track);
        const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
        QPointer<LoudnessScanner> self(this);
        QMetaObject::invokeMethod(
            m_worker,
            [self, cancel, track] {
                if (cancel->load())
                    return;
                // Size and time as they were before decoding: a file changed
                // meanwhile does not match them and is measured again later.
                const QFileInfo info(track);
                const qint64 size = info.size();
                const qint64 mtime = info.lastModified().toMSecsSinceEpoch();
                QElapsedTimer timer;
                timer.start();
                const std::optional<MusicLevel::Measured> m = TrackLoudness::measure(track, cancel.get());
                if (cancel->load())
                    return;
                const qint64 ms = timer.elapsed();
                if (m)
                    WLOG(LogInfo, "music track measured in %lld ms: %.1f LUFS, peak %.1f dBFS: %s", ms,
                         m->lufs, m->peakDb, SystemCodec::toSystem(track).constData());
                else
                    WLOG(LogInfo, "music track cannot be measured: %s",
                         SystemCodec::toSystem(track).constData());
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, track, size, mtime, m] {
                        if (self)
                            self->onMeasured(track, size, mtime, m.has_value(), m ? m->lufs : 0.0,
                                             m ? m->peakDb : 0.0);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
}

void LoudnessScanner::onMeasured(const QString &track, qint64 size, qint64 mtimeMs, bool ok, double lufs,
                                 double peakDb)
{
    m_pending.remove(track);
    if (ok)
        m_store.remember(track, size, mtimeMs, MusicLevel::Measured{lufs, peakDb});
    emit measured(track);
}
