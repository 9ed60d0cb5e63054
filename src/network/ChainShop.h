#pragma once

#include "core/Mode.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What the head office's messages do in a shop, as the chain link sees it:
// the main window in the program, a stand-in in tests and the benchmark.
class ChainShop
{
public:
    struct State
    {
        QList<Mode> playing;      // the modes playing now
        bool timetableOn = false; // the timetable is switched on
    };

    virtual ~ChainShop() = default;

    // Checks `list` as the mode's list file and, when it is one, makes it the
    // mode's list as a plan would. Returns an empty string when applied, else
    // why it was refused (English, for the log and the status); a refused list
    // leaves the mode's list as it was.
    virtual QString applyList(Mode mode, const QByteArray &list) = 0;
    // Speaks `text` `repeat` times right after the item playing now, the music
    // lowered; then what was playing goes on.
    virtual void announce(const QString &text, int repeat) = 0;
    virtual State state() const = 0;
};
