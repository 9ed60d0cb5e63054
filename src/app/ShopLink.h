#pragma once

#include "network/ChainShop.h"
#include "station/Announcer.h"

#include <QSet>

#include <functional>

class Speake;

// What the head office's messages do in this program: a pushed list is kept
// and loaded into its mode like a plan; an announcement is put into the
// speech worker's queue right after the item playing (插播) with the music
// lowered until the last of it is spoken. Widget-free: the program passes in
// what it does through hooks.
class ShopLink : public ChainShop
{
public:
    struct Hooks
    {
        // Loads the list file at `path` into `mode` and saves it as the mode's list.
        std::function<void(Mode mode, const QString &path)> reload;
        std::function<State()> state;
        std::function<void()> lowerMusic;
        // The last announcement is over: the music as the modes want it.
        std::function<void()> restoreMusic;
        // Speaks an announcement in place of the link's own queueing (the
        // station's announcer, which then lowers and restores the music).
        std::function<void(const QString &text, int repeat)> announce;
    };

    // Announcements have item indexes above the three modes' ranges; the
    // play history files them under 插播.
    static constexpr int kIndexBase = Announcer::kIndexBase;
    static constexpr int kIndexRange = 0x01000000;
    // The pause between the repeats of an announcement.
    static constexpr int kPauseMs = 800;

    // `speake` is not owned.
    ShopLink(Speake *speake, Hooks hooks);

    QString applyList(Mode mode, const QByteArray &list) override;
    void announce(const QString &text, int repeat) override;
    State state() const override;

    static bool isAnnouncement(int index) { return index >= kIndexBase && index - kIndexBase < kIndexRange; }
    // The worker's finish report for one of this link's items.
    void itemFinished(int index);
    // Announcements are queued or being spoken.
    bool announcing() const { return !m_pending.isEmpty(); }

private:
    Speake *m_speake;
    Hooks m_hooks;
    int m_next = 0;
    QSet<int> m_pending; // the report index of each announcement not yet over
};
