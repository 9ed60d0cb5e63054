#pragma once

#include "common/StopRequest.h"
#include "core/SpeechItem.h"
#include "history/PlayHistory.h"
#include "speech/CloudBackoff.h"
#include "speech/CloudTool.h"
#include "speech/SpeechEngine.h"
#include "speech/SpeechProblems.h"

#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

// The speech worker: a thread that takes the modes' requests one at a time, in
// arrival order, speaks texts (from the cache, or synthesised by the local
// engine or the cloud tool first) and waits out pauses, and reports finished
// items. The queue lock is never held while speaking or waiting.
class Speake : public QThread
{
    Q_OBJECT

public:
    // `engine` does the synthesis and playback; by default the local engine and
    // the audio output.
    explicit Speake(std::unique_ptr<SpeechEngine> engine = nullptr, QObject *parent = nullptr);
    // Shuts the worker down (see shutDown) before anything it uses goes.
    ~Speake() override;

    // Asks the loop to end after the current item; items still queued are
    // abandoned. Safe from any thread, also before the thread has started.
    void Stop();
    // Ends the worker as the program closes and returns when its thread has
    // ended: no further item is taken, the sound or pause in progress is cut
    // and a cloud tool or a local synthesis still in progress is ended.
    void shutDown();

    // The request that cuts what is being spoken and what was queued before
    // it; the lists that queue items raise it to pause.
    StopRequest &stopRequest() { return m_stop; }

    // Each spoken item is recorded there once it is over (not owned; it must
    // outlive the worker's thread). Set before start().
    void setHistory(PlayHistory *history) { m_history = history; }

    // Puts `items` (in this order) right after the item in progress, ahead of
    // everything queued, and after items put there before that are still
    // waiting: an announcement put in between (插播). What was queued goes on
    // afterwards where it was. Safe from any thread.
    void insertItems(const QList<SpeechItem> &items);

    // A copy of the items waiting, oldest first.
    QList<SpeechItem> queuedItems() const;

public slots:
    // Queues an item and returns at once.
    void SpeakAudio(int index, int type, QString content, bool needFinisheReport);
    // Removes the first queued item with this index, if any; an item already
    // being worked on is not affected.
    void DeleteRecord(int index);

signals:
    // Emitted from the worker thread when an item that asked for it is over.
    void ActionFinished(int index);
    // What keeps announcements from being heard, for the operator: one cause a
    // line, empty once all is well again. Emitted from the worker thread when
    // it changes.
    void noticeChanged(const QString &text);
    // The text being spoken now (without what the modes add for the cache
    // key); empty once it is over. Emitted from the worker thread.
    void speaking(const QString &text);

protected:
    void run() override;

private:
    void processPause(const SpeechItem &item);
    void processSpeech(const SpeechItem &item);

    // What is heard for a text: its recording in the cache, or, while the
    // cloud voice fails, a recording of the local voice of the same sex that
    // is played once and not kept.
    struct Spoken
    {
        QString path;
        QString voice;         // the voice code heard
        QString standInReason; // for the history: why the local voice stood in
        bool standIn() const { return !standInReason.isEmpty(); }
    };
    // Makes the recording of `text` at `path`, or the stand-in named in
    // `spoken`; true when the file to play holds audio.
    bool synthesise(QString voiceCode, const QString &text, const QString &path, Spoken *spoken);
    bool synthesiseLocally(const QString &voiceCode, const QString &text, const QString &path);
    bool synthesiseInTheCloud(const QString &voiceCode, const QString &text, const QString &path,
                              Spoken *spoken);
    // Runs `attempt` once more after making room when the cache's disk is too
    // full for the recording of `text`; false (and the operator told) when no
    // room can be made.
    bool withRoom(const QString &text, const QString &path, bool ok, const std::function<bool()> &attempt,
                  bool *diskFull);
    // After a cloud failure: takes the answer of a probe that has finished,
    // and starts the next probe when it is due. Worker thread only.
    void tendCloudProbe();
    void raise(SpeechProblems::Cause cause, const QString &notice, const QByteArray &logLine);
    void clear(SpeechProblems::Cause cause);

    std::deque<SpeechItem> m_queue;
    size_t m_inserted = 0; // items at the front of the queue put there by insertItems
    mutable QMutex m_queueLock;
    QWaitCondition m_queueChanged;
    std::atomic<bool> running{true};
    std::atomic<bool> m_shuttingDown{false}; // ends a running cloud tool
    StopRequest m_stop;
    std::unique_ptr<SpeechEngine> m_engine;
    SpeechProblems m_problems; // worker thread only
    // While the cloud is down, items go to the local voice at once; a probe
    // in a thread of its own asks the cloud on the back-off's schedule.
    CloudBackoff m_cloudBackoff;       // worker thread only
    CloudTool::Outcome m_cloudFailure; // the last failure, while down
    std::jthread m_probe;              // worker thread only
    bool m_probeDone = false;          // guarded by m_queueLock
    CloudTool::Outcome m_probeOutcome; // guarded by m_queueLock
    bool m_probeAnswered = false;      // guarded by m_queueLock
    PlayHistory *m_history = nullptr;
};
