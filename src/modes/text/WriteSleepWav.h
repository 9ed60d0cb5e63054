#pragma once

#include <QString>

#include <atomic>

// A silence file to be written: where, and how long.
struct SilenceFile
{
    QString path;
    int ms = 0;
};

// Writes `ms` milliseconds of silence as a WAV file with the canonical header
// (16 kHz, 16-bit, mono PCM: 32 bytes per millisecond), replacing `path`.
// The layout equals the speech cache's, so silence and speech can be joined by
// stream copy. Returns false, with an error in the log, when the file cannot be
// written, when `ms` is negative, or when the silence would not fit the
// header's 32-bit size fields (about 37 hours); no file is left behind then.
// A `cancel` that becomes true stops the writing within one slice (64 KiB);
// false is returned and nothing is left behind then either.
bool WriteSleepWav(const QString &path, int ms, const std::atomic<bool> *cancel = nullptr);
