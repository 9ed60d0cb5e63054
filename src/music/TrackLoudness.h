#pragma once

#include "music/MusicLevel.h"

#include <QString>

#include <atomic>
#include <optional>

// Measures a music file's integrated loudness and sample peak as the player
// plays it: decoded by libsndfile, mono on both channels, of more channels
// the first two. Takes a fraction of a second for a song (see bench/loudness).
class TrackLoudness
{
public:
    // Nothing when the file cannot be read or `cancel` became true meanwhile.
    static std::optional<MusicLevel::Measured> measure(const QString &path,
                                                       const std::atomic<bool> *cancel = nullptr);
};
