#pragma once

#include "speech/reading/PronunciationList.h"

#include <QString>

// The operator's pronunciation list as the settings page keeps it: read from
// and saved to the data dir. A saved list takes effect at once for the local
// voices, and because cached recordings are named by their text alone, the
// speech cache is cleaned when the current voice is local (as a voice change
// does), so no recording with the old reading is replayed.
class PronunciationStore
{
public:
    static PronunciationList load();
    // False (with the reason in `error`) when the file could not be written;
    // then nothing else changes.
    static bool save(const PronunciationList &list, QString *error = nullptr);
};
