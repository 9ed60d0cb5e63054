#pragma once

#include <QString>
#include <QStringList>

// Makes small music files for the tests with the sox and ffmpeg programs.
namespace TestAudio {

// Runs `program` with `arguments`; false (with a warning naming the command)
// when it cannot start or fails.
bool run(const QString &program, const QStringList &arguments);

// A sine tone of `seconds` at `amplitude` (0..1) as `path`; the format follows
// the file name's extension (sox writes MP3, WAV, FLAC, Ogg).
bool tone(const QString &path, double seconds, double amplitude, int frequency = 440, int rate = 44100,
          int channels = 2);

// Joins `parts` one after another into `path`.
bool concat(const QStringList &parts, const QString &path);

} // namespace TestAudio
