#pragma once

#include <QByteArray>
#include <QString>

// Reads a WAV file (any chunk layout, 16-bit PCM) and measures its level, for
// the tests that check what really reached the sound server.
struct SoundLevel
{
    bool valid = false;
    qint64 frames = 0;
    double peak = 0; // 0..1 of full scale
    double rms = 0;  // 0..1 of full scale
};
SoundLevel measureWav(const QString &path);

// The canonical cache layout: the 44-byte header matching the file's size, and
// 8000 zero bytes (250 ms of silence) at the end. An empty string when it holds,
// else what is wrong.
QString checkCacheLayout(const QByteArray &file);
