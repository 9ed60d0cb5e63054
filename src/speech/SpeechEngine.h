#pragma once

#include <QByteArray>

class StopRequest;

// What the speech worker needs from synthesis and playback. The worker's own
// logic (queue, cache, pauses, reports) is tested against a double of it.
// Strings are 8-bit, in the system code page.
class SpeechEngine
{
public:
    virtual ~SpeechEngine() = default;

    // Logs in; 0 on success, -1 on failure.
    virtual int init() = 0;
    // Synthesises `text` with the local voice `voiceName` into `wavPath`;
    // 0 on success, else an engine error code or -1. The real engine ends
    // early, without a file, once `stop` is raised (MSP_ERROR_ABORTED).
    virtual int textToSpeech(const QByteArray &text, const QByteArray &voiceName, const QByteArray &wavPath,
                             const StopRequest &stop) = 0;
    // Plays `wavPath` to its end or until `stop` is raised; false if it
    // cannot be opened.
    virtual bool playWav(const QByteArray &wavPath, const StopRequest &stop) = 0;
};
