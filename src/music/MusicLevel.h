#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// How loud the background music plays. Every track is measured once (see
// TrackLoudness) and played with the gain that brings it to kFullLevelLufs;
// the music volume (musicVol, 0..100, the player's volume scale) then scales
// that as it always scaled the samples, so 100 plays the music as loud as an
// announcement at full volume and 50 plays it 6 dB below. Under an
// announcement the music goes down by the duck depth.
class MusicLevel
{
public:
    // The loudness of a track at musicVol 100: that of speech at volume 10.
    static constexpr double kFullLevelLufs = -16.0;
    // A track not yet measured is taken for as loud as loud masters get, so
    // it is never louder than it will be once measured.
    static constexpr double kAssumedLufs = -7.0;
    // No track is raised by more than this (a nearly silent intro track would
    // otherwise come out as hiss).
    static constexpr double kMaxGainDb = 24.0;

    struct Measured
    {
        double lufs = 0.0;   // integrated loudness as played (two channels)
        double peakDb = 0.0; // largest sample, dBFS
    };

    // The gain (dB) for a track: to the full level when measured, never
    // lifting its peak above full scale; the safe guess while unmeasured; 0
    // for a track without loudness or when levelling is off.
    static double trackGainDb(const std::optional<Measured> &measured, bool evenLoudness = true);

    // The duck depth in dB for the setting musicDuckDb; 0 means the old rule
    // (the player's volume set to half the speech volume) applies instead.
    static double duckDb(int setting);

    // The words the music manager shows, for a shop owner rather than an
    // engineer: a track's loudness and what playback does about it ...
    static QString describeTrack(const std::optional<Measured> &measured, bool evenLoudness);
    // ... the music volume against the announcements ...
    static QString describeVolume(int musicVol);
    // ... and the duck depths offered (dB, 0 for the old rule, with its words).
    static QList<QPair<int, QString>> duckChoices();
    static QString describeDuck(int db);
};
