#include "speech/Speake.h"

#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/SystemCodec.h"
#include "core/AnnouncementLength.h"
#include "core/AppSettings.h"
#include "core/TroubleBoard.h"
#include "core/VoiceTable.h"
#include "log/Log.h"
#include "speech/CloudTool.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechLoudness.h"
#include "speech/SpeechProblems.h"
#include "speech/TTS.h"
#include "speech/TtsSpeechEngine.h"
#include "speech/engine/MspErrors.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <utility>
namespace {
// How often an idle worker looks whether the cloud's probe is due.
constexpr int kProbePollMs = 1000;
} // namespace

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
    m_stop = true;
    wait();
    // It served its purpose; the request is left as it started.
    m_stop = false;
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
    m_queue.push_back(
        SpeechItem{index, type, std::move(content), needFinisheReport, m_stop.drawTicket(), QString()});
    m_queueChanged.wakeAll();
}

void Speake::insertItems(const QList<SpeechItem> &items)
{
    QMutexLocker lock(&m_queueLock);
    // Tickets keep the stop request's rule that it cuts what was queued before
    // it: an inserted item ranks just before the queued item it goes ahead of,
    // so a stop that covers that item covers it too, and taking it never
    // withdraws a stop that still has queued items to cut.
    const size_t at = std::min(m_inserted, m_queue.size());
    const uint64_t ticket =
        at < m_queue.size() && m_queue[at].ticket > 0 ? m_queue[at].ticket - 1 : m_stop.drawTicket();
    auto pos = m_queue.begin() + std::ptrdiff_t(at);
    for (const SpeechItem &item : items) {
        SpeechItem queued = item;
        queued.ticket = ticket;
        pos = m_queue.insert(pos, std::move(queued)) + 1;
        ++m_inserted;
    }
    m_queueChanged.wakeAll();
}

void Speake::DeleteRecord(int index)
{
    QMutexLocker lock(&m_queueLock);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->index == index) {
            if (size_t(it - m_queue.begin()) < m_inserted)
                --m_inserted;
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
    SpeechCache::trim(cacheDir, SpeechCache::kMaxFiles, SpeechCache::kMaxBytes, QString());

    while (running) {
        SpeechItem item;
        {
            QMutexLocker lock(&m_queueLock);
            // Idle, the thread sleeps until an item arrives or a stop is
            // requested; while the cloud is down it also wakes for its probe.
            if (running && m_queue.empty()) {
                if (m_cloudBackoff.isDown() || m_probe.joinable())
                    m_queueChanged.wait(&m_queueLock, QDeadlineTimer(kProbePollMs));
                else
                    m_queueChanged.wait(&m_queueLock);
            }
            if (!running)
                break;
            if (m_queue.empty()) {
                lock.unlock();
                tendCloudProbe();
                continue;
            }
            item = std::move(m_queue.front());
            m_queue.pop_front();
            if (m_inserted > 0)
                --m_inserted;
        }
        tendCloudProbe();
        // A stop raised before this item was queued was meant for older items
        // and must not cut this one.
        m_stop.itemTaken(item.ticket);
        WLOG(LogDebug, "index = %x, type = %d, content = %s", unsigned(item.index), item.type,
             sys(item.content).constData());
        if (item.type == SpeechItem::Pause)
            processPause(item);
        else if (item.type == SpeechItem::Speak)
            processSpeech(item);
        // A stop request ends with the last item queued before it; what was
        // queued after it is heard again.
        m_stop.itemDone(item.ticket);
    }
    // A probe still asking the cloud is ended by a shutdown; its answer no
    // longer matters.
    if (m_probe.joinable())
        m_probe.join();
}

void Speake::tendCloudProbe()
{
    if (m_probe.joinable()) {
        bool answered = false;
        CloudTool::Outcome outcome;
        {
            QMutexLocker lock(&m_queueLock);
            if (!m_probeDone)
                return;
            answered = m_probeAnswered;
            outcome = m_probeOutcome;
        }
        m_probe.join();
        const uint32_t now = Clock::instance().tickCount();
        if (answered) {
            m_cloudBackoff.succeeded();
            WLOG(LogInfo,
                 "the cloud speech service answers again: the cloud voice speaks from the next item on");
            clear(SpeechProblems::Cause::CloudTool);
        } else if (!m_shuttingDown) {
            m_cloudBackoff.failed(now);
            m_cloudFailure = outcome;
            WLOG(LogInfo, "the cloud speech service still fails (%s); asked again in %u s",
                 CloudTool::logReason(outcome).constData(),
                 unsigned(m_cloudBackoff.msUntilProbe(now) / 1000));
        }
        return;
    }
    const uint32_t now = Clock::instance().tickCount();
    const QString voiceCode = AppSettings::instance().yusheng();
    if (m_shuttingDown || !m_cloudBackoff.probeDue(now) || !VoiceTable::isCloud(voiceCode))
        return;
    // A short text of the chosen voice, into a file of its own that goes at once.
    const QString voice = voiceCode.mid(voiceCode.indexOf(u'_') + 1);
    const QString path = AppPaths::cacheDir() + QStringLiteral("/cloud-probe.wav");
    {
        QMutexLocker lock(&m_queueLock);
        m_probeDone = false;
    }
    // Ended by a shutdown through m_shuttingDown, which the cloud tool watches.
    m_probe = std::jthread([this, voice, path] {
        const CloudTool::Outcome outcome =
            CloudTool::synthesise(QStringLiteral("您好"), voice, path, &m_shuttingDown);
        const bool answered = outcome.exitedCleanly() && SpeechCache::holdsAudio(path);
        QFile::remove(path);
        QMutexLocker lock(&m_queueLock);
        m_probeOutcome = outcome;
        m_probeAnswered = answered;
        m_probeDone = true;
        m_queueChanged.wakeAll();
    });
}

void Speake::processPause(const SpeechItem &item)
{
    bool ok = false;
    const int length = item.content.toInt(&ok, 10);
    if (ok && length > 0) {
        Clock &clock = Clock::instance();
        const uint32_t start = clock.tickCount();
        while (Clock::elapsed(start, clock.tickCount()) <= uint32_t(length)) {
            if (m_stop)
                break;
            clock.sleepMs(1);
        }
    }
    if (item.needFinisheReport)
        emit ActionFinished(item.index);
}

void Speake::processSpeech(const SpeechItem &item)
{
    // What the modes add for the cache key (", .") is not part of the text.
    const QString text = item.content.endsWith(QLatin1String(", .")) ? item.content.chopped(3) : item.content;
    // One item is made with one voice and one volume, whatever the settings
    // page saves meanwhile.
    const AppSettings::Voice voice = AppSettings::instance().voice();
    if (!AnnouncementLength::fits(text)) {
        // Lists from files and from the head office reach the worker unchecked:
        // a text of hours would hold it (and the cache disk) for that long.
        WLOG(LogWarning, "a text of %d characters is not spoken: an announcement may have at most %d",
             int(text.size()), AnnouncementLength::kMaxChars);
        if (m_history) {
            PlayRecord record;
            record.start = QDateTime::currentDateTime();
            record.tab = PlayRecord::tabOfIndex(item.index);
            record.text = text;
            record.voice = voice.code;
            record.result = PlayRecord::Result::Failed;
            record.reason = QStringLiteral("文字过长（%1字），每条最多%2字，未播报")
                                .arg(text.size())
                                .arg(AnnouncementLength::kMaxChars);
            m_history->record(record);
        }
        if (item.needFinisheReport)
            emit ActionFinished(item.index);
        return;
    }
    const QString path = SpeechCache::filePath(item.content);
    const QByteArray path8 = SystemCodec::toSystem(path);
    WLOG(LogDebug, "file: %s", path8.constData());

    const QDateTime started = QDateTime::currentDateTime();
    const uint32_t startTick = Clock::instance().tickCount();
    emit speaking(text);
    Spoken spoken{path, voice.code, QString()};
    bool outdated = false;
    if (!SpeechCache::holdsAudio(path)) {
        const quint64 cleanings = SpeechCache::cleanings();
        // A program left running for weeks adds recordings all the while; the
        // cache stays within its bounds, the oldest going first.
        bool made = synthesise(voice.code, item.content, path, &spoken);
        // Every voice is heard at the loudness the volume asks for, the
        // stand-in too; the cache keeps the levelled recording.
        if (made) {
            const SpeechLoudness::Result levelled = SpeechLoudness::levelFile(
                spoken.path, SpeechLoudness::targetLufs(voice.volume), [this] { return bool(m_stop); });
            // Cut before it was levelled: made again next time rather than
            // kept at the wrong level.
            if (levelled.stopped) {
                QFile::remove(spoken.path);
                made = false;
            }
        }
        if (made && !spoken.standIn()) {
            SpeechCache::trim(QFileInfo(path).absolutePath(), SpeechCache::kMaxFiles, SpeechCache::kMaxBytes,
                              path);
        }
        // The cache was cleaned for a new voice or speed while this recording
        // was made with the old ones: it is heard this once and not kept.
        outdated = SpeechCache::cleanings() != cleanings;
    }
    const bool haveAudio = SpeechCache::holdsAudio(spoken.path);
    m_engine->playWav(SystemCodec::toSystem(spoken.path), m_stop);
    // A stop request that still stands once playback returns covers this item:
    // it was cut.
    const bool cut = bool(m_stop);
    // The stand-in is heard once: the cloud voice is asked again next time.
    if (spoken.standIn())
        QFile::remove(spoken.path);
    if (outdated && QFile::remove(path))
        WLOG(LogInfo, "recording made before the cache was cleaned, not kept: %s", path8.constData());

    if (m_history) {
        PlayRecord record;
        record.start = started;
        record.durationMs = Clock::elapsed(startTick, Clock::instance().tickCount());
        record.tab = PlayRecord::tabOfIndex(item.index);
        // What the modes add for the cache key (", .") is not part of the text.
        record.text = text;
        record.voice = spoken.voice;
        record.reason = spoken.standInReason;
        // Stopped while it was being made: cut, not failed.
        if (!haveAudio && !cut) {
            record.result = PlayRecord::Result::Failed;
            const QString cause = m_problems.notice().isEmpty() ? QStringLiteral("语音合成失败")
                                                                : m_problems.notice().section(u'\n', 0, 0);
            record.reason = spoken.standIn()
                                ? spoken.standInReason + QStringLiteral("；本机代播也失败：") + cause
                                : cause;
        } else if (cut) {
            record.result = PlayRecord::Result::Cut;
            record.reason = spoken.standIn() ? QStringLiteral("停止播放；") + spoken.standInReason
                                             : QStringLiteral("停止播放");
        } else if (spoken.standIn()) {
            record.result = PlayRecord::Result::StandIn;
        }
        // The history's note column says who put an announcement in; the
        // file keeps its columns.
        if (!item.origin.isEmpty())
            record.reason =
                record.reason.isEmpty() ? item.origin : item.origin + QStringLiteral("；") + record.reason;
        m_history->record(record);
    }
    emit speaking(QString());

    if (item.needFinisheReport)
        emit ActionFinished(item.index);
}

bool Speake::synthesise(QString voiceCode, const QString &text, const QString &path, Spoken *spoken)
{
    if (VoiceTable::isKnown(voiceCode)) {
        clear(SpeechProblems::Cause::UnknownVoice);
    } else {
        // A hand-edited settings.xml must not leave the shop silent: the
        // default voice speaks, and the operator learns why.
        const QString fallback = VoiceTable::SpeakerTransform(0);
        raise(SpeechProblems::Cause::UnknownVoice,
              QStringLiteral("设置中的发音人“%1”无法识别，已改用普通话女声播报。请在设置页选择发音人并保存。")
                  .arg(voiceCode),
              "unknown voice \"" + SystemCodec::toSystem(voiceCode) + "\" in the settings, " +
                  "speaking with " + fallback.toLatin1());
        voiceCode = fallback;
    }
    if (VoiceTable::isCloud(voiceCode))
        return synthesiseInTheCloud(voiceCode, text, path, spoken);
    const bool ok = synthesiseLocally(voiceCode, text, path);
    // A local voice chosen now: what the cloud did before is no longer heard.
    if (ok)
        clear(SpeechProblems::Cause::CloudTool);
    return ok;
}

bool Speake::withRoom(const QString &text, const QString &path, bool ok, const std::function<bool()> &attempt,
                      bool *diskFull)
{
    *diskFull = false;
    const QString cacheDir = QFileInfo(path).absolutePath();
    const qint64 needed = SpeechCache::expectedSize(text);
    if (!ok && SpeechCache::freeBytes(cacheDir) < needed) {
        // The disk is full: the oldest recordings make room for the new one.
        if (SpeechCache::makeRoom(cacheDir, needed, path))
            ok = attempt();
        if (!ok && SpeechCache::freeBytes(cacheDir) < needed) {
            *diskFull = true;
            raise(
                SpeechProblems::Cause::CacheFull,
                QStringLiteral("语音缓存所在的磁盘已满，新的文字无法播报。请清理磁盘空间。"),
                "no room for new recordings on the speech cache's disk: " + SystemCodec::toSystem(cacheDir) +
                    ", " + QByteArray::number(SpeechCache::freeBytes(cacheDir)) + " bytes free");
            return false;
        }
    }
    if (ok)
        clear(SpeechProblems::Cause::CacheFull);
    return ok;
}

bool Speake::synthesiseLocally(const QString &voiceCode, const QString &text, const QString &path)
{
    // The voice code is "xf_<voice>".
    const QByteArray voice = SystemCodec::toSystem(voiceCode.mid(voiceCode.indexOf(u'_') + 1));
    int engineError = 0;
    const auto attempt = [&] {
        engineError =
            m_engine->textToSpeech(SystemCodec::toSystem(text), voice, SystemCodec::toSystem(path), m_stop);
        WLOG(LogDebug, "TTS::TextToSpeech return %d", engineError);
        return SpeechCache::holdsAudio(path);
    };
    bool diskFull = false;
    const bool ok = withRoom(text, path, attempt(), attempt, &diskFull);
    if (ok) {
        clear(SpeechProblems::Cause::ParamsRefused);
        clear(SpeechProblems::Cause::LocalEngine);
        return true;
    }
    // Stopped (or closing) mid-synthesis: nothing failed.
    if (diskFull || m_shuttingDown || engineError == MSP_ERROR_ABORTED)
        return false;
    if (engineError == MSP_ERROR_INVALID_PARA_VALUE) {
        raise(SpeechProblems::Cause::ParamsRefused,
              QStringLiteral(
                  "本机语音引擎不接受语音参数（错误码%1），文字无法播报。请检查 param.txt 文件的内容。")
                  .arg(engineError),
              "the local speech engine refuses its parameters (error " + QByteArray::number(engineError) +
                  "): " + TTS::sessionParams(voice.constData()));
    } else {
        raise(SpeechProblems::Cause::LocalEngine,
              QStringLiteral("本机语音合成失败（错误码%1），文字无法播报，详见日志。").arg(engineError),
              "the local speech engine fails (error " + QByteArray::number(engineError) + ")");
    }
    return false;
}

bool Speake::synthesiseInTheCloud(const QString &voiceCode, const QString &text, const QString &path,
                                  Spoken *spoken)
{
    // The voice code is "tx_<voice type>".
    const QString voice = voiceCode.mid(voiceCode.indexOf(u'_') + 1);
    CloudTool::Outcome outcome;
    // Down since an earlier item: not asked again until a probe finds it back,
    // so a hanging network does not cost its time limit item after item.
    const bool skipped = m_cloudBackoff.isDown();
    if (skipped) {
        outcome = m_cloudFailure;
    } else {
        const auto attempt = [&] {
            outcome = CloudTool::synthesise(text, voice, path, &m_shuttingDown);
            return outcome.exitedCleanly() && SpeechCache::holdsAudio(path);
        };
        bool ok = attempt();
        // Ended for closing, or by a cleaning for new settings: the item belonged
        // to what is over, and nothing failed.
        if (!ok && outcome.endedHere())
            return false;
        bool diskFull = false;
        ok = withRoom(text, path, ok, attempt, &diskFull);
        if (ok) {
            m_cloudBackoff.succeeded();
            clear(SpeechProblems::Cause::CloudTool);
            return true;
        }
        if (diskFull || outcome.endedHere())
            return false; // the stand-in would find no room either
        m_cloudBackoff.failed(Clock::instance().tickCount());
        m_cloudFailure = outcome;
    }

    // The shop still hears the announcement: the local voice of the same sex
    // speaks it this once, and it is not kept, so the cloud voice is asked
    // again for the next item and its recording, once made, is the one kept.
    const QString local = VoiceTable::localVoiceFor(voiceCode);
    const QStringList names = VoiceTable::shownNames();
    const QString localName = names.value(VoiceTable::SpeakerTransform(local));
    const QString cloudName = names.value(VoiceTable::SpeakerTransform(voiceCode));
    const QString why = CloudTool::reason(outcome);
    const QByteArray logLine =
        (skipped ? "the cloud speech tool is not asked for voice " + voiceCode.toLatin1() +
                       " while it fails (" + CloudTool::logReason(outcome) + ")"
                 : "the cloud speech tool brought no recording for voice " + voiceCode.toLatin1() + ": " +
                       CloudTool::logReason(outcome)) +
        "; spoken with the local voice " + local.toLatin1();
    // Told once per outage: until a cloud recording succeeds again, further
    // failures go to the log and the history only.
    if (m_problems.stands(SpeechProblems::Cause::CloudTool)) {
        WLOG(LogWarning, "%s", logLine.constData());
    } else {
        raise(SpeechProblems::Cause::CloudTool,
              QStringLiteral("云端发音人%1没有合成出语音：%2。已改用本机%3播报，云端恢复后自动改回。")
                  .arg(cloudName, why, localName),
              logLine);
    }
    spoken->path = SpeechCache::standInPath(path);
    spoken->voice = local;
    spoken->standInReason =
        QStringLiteral("云端发音人%1没有合成出语音（%2），由本机%3代播").arg(cloudName, why, localName);
    return synthesiseLocally(local, text, spoken->path);
}

namespace {
// The speech problems the alarm line shows, in its words; the others are the
// worker's notice alone.
std::optional<std::pair<TroubleBoard::Cause, QString>> alarmFor(SpeechProblems::Cause cause)
{
    switch (cause) {
    case SpeechProblems::Cause::CloudTool:
        return std::make_pair(TroubleBoard::Cause::CloudStandIn,
                              QStringLiteral("云端语音失败，由本机语音代播"));
    case SpeechProblems::Cause::CacheFull:
        return std::make_pair(TroubleBoard::Cause::SaveFailed,
                              QStringLiteral("语音缓存所在磁盘已满，新文字无法播报"));
    default:
        return std::nullopt;
    }
}
const QString kCacheKey = QStringLiteral("speech cache");
} // namespace

void Speake::raise(SpeechProblems::Cause cause, const QString &notice, const QByteArray &logLine)
{
    if (!m_problems.raise(cause, notice, logLine))
        return;
    emit noticeChanged(m_problems.notice());
    if (const auto alarm = alarmFor(cause))
        TroubleBoard::instance().raise(alarm->first, alarm->second, QDateTime(),
                                       cause == SpeechProblems::Cause::CacheFull ? kCacheKey : QString());
}

void Speake::clear(SpeechProblems::Cause cause)
{
    if (!m_problems.clear(cause))
        return;
    emit noticeChanged(m_problems.notice());
    if (const auto alarm = alarmFor(cause))
        TroubleBoard::instance().clear(alarm->first,
                                       cause == SpeechProblems::Cause::CacheFull ? kCacheKey : QString());
}
