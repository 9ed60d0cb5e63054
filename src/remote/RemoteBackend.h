#pragma once

#include "core/Mode.h"
#include "history/PlayRecord.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

// What the phone page shows, taken in one go so that every phone sees the
// same moment.
struct RemoteStatus
{
    std::array<PlayState, 3> modes{}; // indexed by Mode
    QString nowPlaying;               // the text being spoken; empty when silent
    QString nextTask;                 // the timetable's next task; empty when none
    QString nextTaskTime;             // "HH:mm:ss"
    QStringList missed;               // today's tasks whose time passed unheard
    bool musicOn = false;
    int musicVolume = 50;             // 0..100
    QString musicTrack;               // the file name of the track playing or next
    QString soundProblem;             // what keeps the sound output from working; empty when well
    QString cloudProblem;             // what keeps the cloud voice from working; empty when well
    bool cloudVoice = false;          // the voice in use is a cloud voice
    QStringList textRows;             // the text list's spoken rows, for one-tap announcements
    std::array<QStringList, 3> plans; // the saved plans of each mode
    QList<PlayRecord> history;        // today's, oldest first, at most kHistoryRows
    QStringList recentAnnouncements;  // newest first, at most kRecentAnnouncements

    static constexpr int kHistoryRows = 50;
    static constexpr int kRecentAnnouncements = 5;
};

// What the phone remote drives: the program's lists, music and speech. The
// program hands one to the server; tests hand a stand-in. Every call is made
// on the object's own thread. Calls that may be refused return an empty
// string when done, else the reason in Chinese for the phone to show.
class RemoteBackend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    enum class ModeAction { Play, Pause, Stop };
    enum class MusicAction { On, Off, Next };

    // Speaks `text` `repeat` times right after the item playing now, the music
    // lowered; `source` names who asked (a paired phone) for the history.
    virtual QString announce(const QString &text, int repeat, const QString &source) = 0;
    virtual QString control(Mode mode, ModeAction action) = 0;
    // Makes the plan `name` the mode's list.
    virtual QString applyPlan(Mode mode, const QString &name) = 0;
    virtual QString music(MusicAction action) = 0;
    virtual QString setMusicVolume(int volume) = 0;
    virtual RemoteStatus status() const = 0;

signals:
    // Something status() returns may have changed.
    void changed();
};
