#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class Speake;

// Announcements made now (插播): a text put into the speech worker's queue
// right after the item playing, repeated with a short pause, the music
// lowered until the last announcement is spoken. The head office's
// announcements come through here, and so does any other caller's; each
// names its source for the log.
class Announcer : public QObject
{
    Q_OBJECT

public:
    // Announcements have item indexes above the three lists' ranges; the
    // play history files them under 插播.
    static constexpr int kIndexBase = 0x03000000;
    static constexpr int kIndexRange = 0x01000000;
    // The pause between the repeats of an announcement.
    static constexpr int kPauseMs = 800;
    // Longer texts and more repeats are refused.
    static constexpr int kMaxRepeat = 10;

    // `speake` is not owned.
    explicit Announcer(Speake *speake, QObject *parent = nullptr);

    static bool isAnnouncement(int index) { return index >= kIndexBase && index - kIndexBase < kIndexRange; }
    // Queues `text` `repeat` times; false (nothing queued) for an empty text
    // or a repeat outside 1..kMaxRepeat.
    bool announce(const QString &text, int repeat, const QString &source, const QString &origin = {});
    // The worker's finish report for one of the announcements.
    void itemFinished(int index);
    // Announcements are queued or being spoken.
    bool announcing() const { return !m_pending.isEmpty(); }

signals:
    // The first announcement is queued: the music goes down.
    void lowerMusic();
    // The last announcement is over: the music as the lists want it.
    void restoreMusic();

private:
    Speake *m_speake;
    int m_next = 0;
    QSet<int> m_pending; // the report index of each announcement not yet over
};
