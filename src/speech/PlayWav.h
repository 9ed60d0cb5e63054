#pragma once

#include <QAudioFormat>
#include <QByteArray>

class StopRequest;

// What PlayWav makes of a WAV file's first 44 bytes and its size.
struct WavPlaybackPlan
{
    bool playable = false; // a RIFF/WAVE header is there
    QAudioFormat format;   // from the header when it is plain PCM, else 16 kHz mono 16-bit
    qint64 dataBytes = 0;  // audio to play: the header's data size, but never more than the file holds
    qint64 durationMs = 0; // how long that audio lasts
};

// The duration counts only the audio the file really holds, so a damaged
// header cannot block the speech worker for hours; a byte rate that contradicts
// the header's own format is replaced by the format's rate.
WavPlaybackPlan PlanWavPlayback(const QByteArray &header, qint64 fileSize);

// Plays a WAV file (path in the system code page) on the default audio output
// and returns when it is over: its duration plus 800 ms, so the device has
// finished before the next item starts, or within about 1 ms of `stop` being
// raised, which it never withdraws. Without an audio output, or when the output is lost
// during the item, it logs that once per outage and still waits, so
// announcements keep their rhythm; each item starts with a new connection,
// tried again with back-off while the output is missing, so sound comes back
// at an item that starts after the server is back. False only when the file
// cannot be opened. Runs on the calling thread; time comes from Clock::instance().
bool PlayWav(const char *path, const StopRequest &stop);

// Tries the audio output once at start-up, so a missing one is logged before
// the first announcement. Harmless without a server.
void PrepareAudioOutput();
