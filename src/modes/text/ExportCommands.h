#pragma once

#include <QString>
#include <QStringList>

// What an export hands to ffmpeg. Arguments go to the process as a list, never
// through a shell, so blanks, quotes and other characters in paths are safe.
class ExportCommands
{
public:
    // ffmpeg next to the program when there is an executable one, else the
    // one on PATH; empty when there is none.
    static QString ffmpegProgram();

    // The music's mixing volume, musicVol / 150 in the shortest form with up to
    // six significant digits (75 -> "0.5", 150 -> "1", 50 -> "0.333333"), times
    // the track's loudness gain in dB (the gain the player gives the track),
    // so an export sounds as the shop hears it.
    static QString mixVolume(int musicVol, double trackGainDb = 0.0);

    // Converts `in` to `out`; the format follows from the output's extension.
    static QStringList convertArguments(const QString &in, const QString &out);
    // The same, mixed with `music`: the speech starts after 6 s at full volume,
    // the music after 0.1 s at `volume`; the stereo mix lasts as long as the
    // delayed speech.
    static QStringList mixArguments(const QString &in, const QString &music, const QString &volume,
                                    const QString &out);
    // Joins the WAV files named in the concat `list` into `joined` by stream copy.
    static QStringList joinArguments(const QString &list, const QString &joined);

    // A readable command line for the log (not for running).
    static QString commandLine(const QString &program, const QStringList &arguments);

    // The cached WAV that playback leaves for a row: the MD5 of the row's
    // spoken content in the system code page, in `cacheDir` (ending in "/").
    static QString cacheFileOf(const QString &rowText, const QString &cacheDir);
};
