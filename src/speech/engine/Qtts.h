#pragma once

#include <functional>

// The local speech engine: five calls in the manner of the MSC speech SDK,
// synthesising Mandarin with eSpeak NG in this process.
//
// Audio comes out as 16000 Hz, 16-bit little-endian, mono PCM. Parameters are
// one text of comma-separated "key = value" entries (blanks around keys and
// values are ignored, a later entry overrides an earlier one, unknown keys are
// ignored):
//   login:   appid (optional; when given, 8 hexadecimal digits), work_dir
//   session: vcn / voice_name  xiaoyan (female, the default) or xiaoyu (male)
//            spd / speed       0..10, 5 is a natural pace
//            vol / volume      0..10, 5 is a moderate level
//            pit / pitch       0..10, 5 is the voice's own pitch
//            (numbers outside 0..10 are clamped; text that is no number is an error)
// Texts are bytes in the system code page. Arabic numbers are read as Chinese
// numerals.
//
// Every call may come from any thread; one session is used by one thread at a
// time. Syntheses of different sessions run one after the other.

// Returns MSP_SUCCESS or an error code. User and password are not used.
int MSPLogin(const char *usr, const char *pwd, const char *params);
// Ends the login; open sessions stay usable until they are ended.
int MSPLogout();

// Starts a session; returns its id (valid until QTTSSessionEnd) or nullptr,
// with the result code in *errorCode.
const char *QTTSSessionBegin(const char *params, int *errorCode);
// The most text bytes one session accepts; QTTSTextPut refuses more with
// MSP_ERROR_OVERFLOW.
constexpr unsigned int kQttsMaxTextBytes = 64 * 1024;

// Hands the session its text (`textLen` bytes). `params` is not used.
int QTTSTextPut(const char *sessionID, const char *textString, unsigned int textLen, const char *params);
// The next block of audio, or nullptr when there is none. The block stays valid
// until the next call for this session. *synthStatus becomes
// MSP_TTS_FLAG_DATA_END with the last block (or with no block when the text gave
// no audio at all). The text is synthesised a stretch of sentences at a time as
// the blocks are fetched, so a long text never lies in memory as audio whole;
// a call that needs the next stretch takes as long as its synthesis.
const void *QTTSAudioGet(const char *sessionID, unsigned int *audioLen, int *synthStatus, int *errorCode);
// Not one of the SDK's calls: `stopped` is asked every few milliseconds of audio
// while this session synthesises; once it answers true, QTTSAudioGet returns
// within a moment with MSP_ERROR_ABORTED. Call it from the thread that
// fetches the audio.
int QTTSSessionSetStop(const char *sessionID, std::function<bool()> stopped);
// Ends the session. `hints` (why it ends) is not used.
int QTTSSessionEnd(const char *sessionID, const char *hints);
