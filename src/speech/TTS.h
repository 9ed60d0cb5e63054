#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The engine calls that TTS::TextToSpeech makes, in the order it makes them.
// The local engine (speech/engine/Qtts.h) serves them unless a test installs
// a scripted one.
struct TtsEngineCalls
{
    int (*login)(const char *usr, const char *pwd, const char *params);
    const char *(*sessionBegin)(const char *params, int *errorCode);
    int (*textPut)(const char *sessionID, const char *text, unsigned int textLen, const char *params);
    const void *(*audioGet)(const char *sessionID, unsigned int *audioLen, int *synthStatus, int *errorCode);
    int (*sessionEnd)(const char *sessionID, const char *hints);
    // May be null: an engine that cannot be stopped mid-synthesis.
    int (*setStop)(const char *sessionID, std::function<bool()> stopped) = nullptr;
};

// Logs in to the speech engine and synthesises one text into a WAV file of the
// speech cache. Only the speech worker's thread calls it, one call at a time.
class TTS
{
public:
    // Logs in with the installation's application id. 0 on success, -1 on failure.
    static int Init();

    // Synthesises `src_text` (bytes in the system code page) with the engine
    // voice `voiceName` into `des_path`: the canonical 44-byte 16 kHz header, the
    // engine's audio, then 250 ms of silence. A text longer than one engine
    // session takes (kMaxSessionBytes) is spoken in pieces cut at sentence ends,
    // one session each, into the one file. The file appears only when
    // complete; on any failure an existing file at `des_path` is left as it was.
    // Returns 0 (or the engine's error code from ending a session) when a
    // file was written, otherwise an engine error code or -1. The audio goes to
    // the file as it comes, so memory stays the same whatever the text's length.
    // Once `stopped` answers true the synthesis ends within a moment, without
    // a file, returning MSP_ERROR_ABORTED.
    static int TextToSpeech(const char *src_text, const char *voiceName, const char *des_path,
                            const std::function<bool()> &stopped = {});

    // The installation's settings file of the speech engine: "speech.ini" in the
    // configuration folder (next to settings.xml). Its key `appid` holds the
    // application id of the login; without it the engine logs in without one.
    static QString configFilePath();
    // "appid = <id>, work_dir = ." (or only the work_dir entry when no id is set).
    static QByteArray loginParams();
    // "vcn=<voice>, spd = <speed>, vol = <volume>" from the settings, followed by
    // "," and the first 127 bytes of param.txt in the current directory when that
    // file exists and is not empty.
    static QByteArray sessionParams(const char *voiceName);

    // Replaces the engine calls (nullptr: the local engine again). For tests.
    static void setEngineCalls(const TtsEngineCalls *calls);
};
