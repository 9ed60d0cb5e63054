#pragma once

#include <QString>
#include <QStringList>

// Files for the export tests: spoken rows as the speech cache would hold them,
// background music, stand-ins for ffmpeg, and a look at what ffmpeg produced.
namespace ExportFixtures {

// A 16 kHz mono WAV with the canonical header holding `ms` of a 440 Hz tone.
void writeTone(const QString &path, int ms);

// The cached WAV of a row, as playback would have left it.
QString playRow(const QString &rowText, int ms);

// `seconds` of stereo 44.1 kHz MP3 music, made by ffmpeg.
QString makeMusic(const QString &path, int seconds);

// An executable shell script.
void writeScript(const QString &path, const QString &body);

// ffmpeg next to the program that records each argument list (one argument a
// line, "--" after each run) in `logPath` and then runs the real ffmpeg.
void installRecordingFfmpeg(const QString &programDir, const QString &logPath);

struct Probe
{
    double seconds = -1;
    int channels = 0;
};
// Duration and channel count as ffprobe reads them.
Probe probe(const QString &path);

} // namespace ExportFixtures
