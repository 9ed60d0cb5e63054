#include "speech/Speake.h"

#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/Globals.h"
#include "common/SystemCodec.h"
#include "log/Log.h"
#include "settings/AppSettings.h"
#include "speech/CloudTool.h"
#include "speech/SpeechCache.h"
#include "speech/TtsSpeechEngine.h"

#include <QDir>
#include <QFile>

Speake::Speake(std::unique_ptr<SpeechEngine> engine, QObject *parent)
    : QThread(parent), m_engine(engine ? std::move(engine) : std::make_unique<TtsSpeechEngine>())
{
}

Speake::~Speake()
{
    shutDown();
}

void Speake::shutDown()
{
    m_shuttingDown = true;
    Stop();
    if (!isRunning())
        return;
    g_stopPlay = true;
    wait();
    // It served its purpose; the process is left as it started.
    g_stopPlay = false;
}

void Speake::Stop()
{
    // `running` starts out true, so a stop requested before the thread runs is
    // not overwritten when it starts.
    running = false;
    QMutexLocker lock(&m_queueLock);
    m_queueChanged.wakeAll();
}

QList<SpeechItem> Speake::queuedItems() const
{
    QMutexLocker lock(&m_queueLock);
    return QList<SpeechItem>(m_queue.begin(), m_queue.end());
}

void Speake::SpeakAudio(int index, int type, QString content, bool needFinisheReport)
{
    QMutexLocker lock(&m_queueLock);
    m_queue.push_back(SpeechItem{index, type, std::move(content), needFinisheReport,
                                 g_stopPlay.drawTicket()});
    m_queueChanged.wakeAll();
}

void Speake::DeleteRecord(int index)
{
    QMutexLocker lock(&m_queueLock);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->index == index) {
            m_queue.erase(it);
            return;
        }
    }
}

void Speake::run()
{
    // A failed login is logged by the engine; local syntheses then fail item by item.
    m_engine->init();
    WLOG(LogDebug, "Init");

    const QString cacheDir = AppPaths::cacheDir();
    QDir().mkpath(cacheDir);
    SpeechCache::prune(cacheDir);

    while (running) {
        SpeechItem item;
        {
            QMutexLocker lock(&m_queueLock);
            // Idle, the thread sleeps until an item arrives or a stop is requested.
            while (running && m_queue.empty())
                m_queueChanged.wait(&m_queueLock);
            if (!running)
                break;
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // A stop raised before this item was queued was meant for older items
        // and must not cut this one.
        g_stopPlay.itemTaken(item.ticket);
        WLOG(LogDebug, "index = %x, type = %d, content = %s", unsigned(item.index), item.type,
             SystemCodec::toSystem(item.content).constData());
        if (item.type == SpeechItem::Pause)
            processPause(item);
        else if (item.type == SpeechItem::Speak)
            processSpeech(item);
        // A stop request ends with the last item queued before it; what was
        // queued after it is heard again.
        g_stopPlay.itemDone(item.ticket);
    }
}

void Speake::processPause(const SpeechItem &item)
{
    bool ok = false;
    const int length = item.content.toInt(&ok, 10);
    if (ok && length > 0) {
        Clock &clock = Clock::instance();
        const uint32_t start = clock.tickCount();
        while (Clock::elapsed(start, clock.tickCount()) <= uint32_t(length)) {
            if (g_stopPlay)
                break;
            clock.sleepMs(1);
        }
    }
    if (item.needFinisheReport)
        emit ActionFinished(item.index);
}

void Speake::processSpeech(const SpeechItem &item)
{
    const QString path = SpeechCache::filePath(item.content);
    const QByteArray path8 = SystemCodec::toSystem(path);
    WLOG(LogDebug, "file: %s", path8.constData());

    bool outdated = false;
    if (!SpeechCache::holdsAudio(path)) {
        const quint64 cleanings = SpeechCache::cleanings();
        // The voice code is "<engine>_<voice>": "xf_xiaoyan" local, "tx_101000" cloud.
        const QStringList voice = AppSettings::instance().yusheng().split(u'_');
        if (voice.size() >= 2 && voice[0] == QLatin1String("xf")) {
            const int ret = m_engine->textToSpeech(SystemCodec::toSystem(item.content),
                                                   SystemCodec::toSystem(voice[1]), path8);
            WLOG(LogDebug, "TTS::TextToSpeech return %d", ret);
        } else if (voice.size() >= 2 && voice[0] == QLatin1String("tx")) {
            CloudTool::synthesise(item.content, voice[1], path, &m_shuttingDown);
        }
        // The cache was cleaned for a new voice or speed while this recording
        // was made with the old ones: it is heard this once and not kept.
        outdated = SpeechCache::cleanings() != cleanings;
    }
    m_engine->playWav(path8);
    if (outdated && QFile::remove(path))
        WLOG(LogInfo, "recording made before the cache was cleaned, not kept: %s", path8.constData());

    if (item.needFinisheReport)
        emit ActionFinished(item.index);
}
