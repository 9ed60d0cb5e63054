#include "music/MusicLevel.h"

#include "audio/LoudnessMeter.h"

#include <algorithm>

double MusicLevel::trackGainDb(const std::optional<Measured> &measured, bool evenLoudness)
{
    if (!evenLoudness)
        return 0.0;
    if (!measured)
        return kFullLevelLufs - kAssumedLufs;
    if (!(measured->lufs > LoudnessMeter::kSilence))
        return 0.0;
    double gain = std::min(kFullLevelLufs - measured->lufs, kMaxGainDb);
    // Raised no further than its loudest sample allows: a clipped track would
    // sound worse than a quiet one.
    gain = std::min(gain, -measured->peakDb);
    return gain;
}

double MusicLevel::duckDb(int setting)
{
    return setting > 0 ? double(setting) : 0.0;
}
