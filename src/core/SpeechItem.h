#pragma once

#include <QString>

#include <cstdint>

// One request to the speech worker.
struct SpeechItem
{
    enum Type { Speak = 0, Pause = 1 };

    int index = 0;    // chosen by the requesting mode; its high byte names the mode
    int type = Speak; // 0 speak `content`, 1 pause for `content` ms, anything else: no action
    QString content;
    bool needFinisheReport = false; // emit ActionFinished(index) when the item is over
    // Drawn from the stop request when the item is queued: a stop cuts only
    // items queued before it.
    uint64_t ticket = 0;
    // Who put a spoken item in between (a paired phone), noted in the play
    // history; empty for the modes' own items.
    QString origin;
};
