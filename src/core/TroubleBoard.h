#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// What keeps the shop from hearing its day as planned, gathered in one place
// for the window's alarm line and the tray: each trouble with what is wrong
// and since when, standing until whoever raised it sees it mended and clears
// it. The parts that notice trouble (the sound output watch, the saves, the
// cloud voice, the timetable, the day start) raise and clear; the window only
// shows. Calls from other threads are carried over to the board's own thread,
// keeping the moment they were made.
class TroubleBoard : public QObject
{
    Q_OBJECT

public:
    // In the order the line shows them.
    enum class Cause {
        SoundOutput,  // the sound server or device is gone
        SaveFailed,   // a file could not be written (a full disk, no rights)
        DayPlan,      // a plan of today's day set was not applied
        MissedTask,   // a timetable task did not play today
        CloudStandIn, // the local voice speaks for a failing cloud voice
    };

    struct Trouble
    {
        Cause cause;
        QString key; // tells apart troubles of one cause (the file of a failed save)
        QString text;
        QDateTime since;
    };

    explicit TroubleBoard(QObject *parent = nullptr);

    // The program's board.
    static TroubleBoard &instance();

    // `cause` (for `key`) stands, told as `text`, since `since` (now when
    // invalid). Raised again while standing, it keeps its first moment and
    // takes the new text.
    void raise(Cause cause, const QString &text, const QDateTime &since = QDateTime(),
               const QString &key = QString());
    // `cause` for `key` is mended.
    void clear(Cause cause, const QString &key = QString());
    // Every trouble of `cause` is mended, whatever its key.
    void clearAll(Cause cause);

    bool stands(Cause cause) const;
    bool isEmpty() const { return m_troubles.isEmpty(); }
    // In the order of their causes, the older first within one cause.
    QList<Trouble> troubles() const { return m_troubles; }
    // One line per trouble: "声音输出中断（自 14:05 起）"; a moment of
    // another day names its date.
    QStringList lines() const;
    // A trouble as the line shows it, seen on `today`.
    static QString describe(const Trouble &trouble, const QDate &today);

signals:
    // Emitted on the board's thread whenever the troubles or their texts change.
    void changed();

private:
    void raiseHere(Cause cause, const QString &text, const QDateTime &since, const QString &key);
    void clearHere(Cause cause, const QString &key, bool anyKey);

    QList<Trouble> m_troubles;
};
