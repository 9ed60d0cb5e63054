#pragma once

#include "core/Mode.h"

#include <QList>
#include <QString>

// The play state of a list mode, apart from its widgets: which of Play, Pause
// and a finish report does what, and which speech items a row turns into.
//
// At most one queued item of the mode asks for a finish report at any time;
// its index is the pending id. Only the report of that id moves playback on,
// so a report that arrives after its row was replaced (see rowRemoved) cannot
// start a second round of the loop.
class TextPlayState
{
public:
    PlayState state() const { return m_state; }
    // True while no item of this mode awaits its finish report.
    bool ready() const { return m_ready; }
    int pendingId() const { return m_pendingId; }

    enum class PlayStep {
        ListEmpty,      // nothing to play; nothing changes
        AlreadyPlaying, // nothing changes
        Resume,         // a paused row still awaits its report: playing again, nothing queued
        QueueRow,       // the caller queues the current row, then calls queued()
    };
    PlayStep play(bool listEmpty);
    void queued(int id);

    // True when it paused a playing mode.
    bool pause();

    enum class Report {
        Ignored,    // not the pending item's report
        Stop,       // loop off: stopped
        StayPaused, // paused while the row was spoken
        Continue,   // loop on: the caller plays the next row
    };
    Report finished(int index, bool loop);

    // A row is being deleted. True when it is the row whose report is pending:
    // the deletion may take its item out of the speech queue before the worker
    // gets to it, and then no report would ever come. The caller then queues a
    // stand-in item that reports under a fresh id and names it here; the play
    // state itself does not change.
    bool rowRemoved(int id) const { return !m_ready && id == m_pendingId; }
    void replacePending(int id) { m_pendingId = id; }

    // Where the loop goes after the row at `finishedRow` (-1 when that row is
    // gone): the row below it, wrapping, or else the current row.
    static int nextRow(int finishedRow, int rowCount, int currentRow);

    // One speech item as a mode hands it to the worker.
    struct Item
    {
        int type; // SpeechItem::Type
        QString content;
        bool report;
        bool operator==(const Item &o) const
        {
            return type == o.type && content == o.content && report == o.report;
        }
    };
    // The items of a row with this (untrimmed) text: a pause row is one pause
    // item with a report; a text row is the text with ", ." (the cache key
    // export relies on) with a report, then an 800 ms gap without one.
    static QList<Item> itemsForRow(const QString &text, bool *isText = nullptr);

    // What a text row is spoken as, and so the name of its cached WAV: the
    // trimmed text followed by ", .".
    static QString spokenContent(const QString &text);

private:
    PlayState m_state = PlayState::Stopped;
    bool m_ready = true;
    int m_pendingId = -1;
};
