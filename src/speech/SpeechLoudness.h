#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// Every recording the speech cache keeps is brought to one loudness for the
// volume setting, whatever made it (either local voice, a cloud voice, the
// local voice standing in for the cloud): the integrated loudness (EBU R128)
// of volume 10 is kFullVolumeLufs, each notch below takes kDbPerNotch off, and
// the inter-sample peaks stay at or below kCeilingDbtp. Loudness is that of
// the recording as heard from both speakers (a mono recording reads 3 LU
// more than on one), the way the music is measured too. The level is fixed
// when the recording is made, as the voice's own volume always was, so a
// recording already in the cache keeps its level when the volume changes and
// an export of it sounds as it was heard.
class SpeechLoudness
{
public:
    static constexpr double kFullVolumeLufs = -16.0;
    static constexpr double kDbPerNotch = 2.0;
    static constexpr double kCeilingDbtp = -1.0;

    // The loudness a recording made at `volume` (0..10, clamped) is brought to.
    static double targetLufs(int volume);

    struct Result
    {
        bool changed = false;   // false: silence, or already at the level
        double before = -1e9;   // LUFS
        double after = -1e9;    // LUFS
        double truePeak = -1e9; // dBTP after
        bool stopped = false;   // ended by the caller's stop; the file is as it was
    };

    // Levels 16-bit mono or interleaved samples in place. A recording without
    // measurable loudness (silence, a pause's file) is left exactly as it is.
    static Result level(std::vector<int16_t> &samples, int channels, int sampleRate, double targetLufs);

    // Levels the 16-bit PCM WAV file at `path` in place, keeping its header
    // and length; the file is replaced whole or not at all. Files of another
    // sample format are left alone. A recording longer than kSpanSeconds and
    // a half is read and levelled a span at a time, each cut at its quietest
    // moment near kSpanSeconds, so memory stays bounded whatever its length;
    // `stopped` is asked between spans.
    static Result levelFile(const QString &path, double targetLufs,
                            const std::function<bool()> &stopped = {});

    static constexpr int kSpanSeconds = 30;
};
