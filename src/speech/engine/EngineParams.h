#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Parameter texts of the local engine ("vcn=xiaoyan, spd = 5, vol = 10") and
// how their values map onto eSpeak NG.
class EngineParams
{
public:
    struct Session
    {
        QByteArray voiceName = "xiaoyan";
        const char *espeakVoice = nullptr; // set by parseSession
        int speed = 5;                     // 0..10
        int volume = 5;                    // 0..10
        int pitch = 5;                     // 0..10
    };
    struct Login
    {
        QByteArray appId; // empty when not given
        QByteArray workDir;
    };

    // The "key = value" entries of a parameter text in order of appearance,
    // keys lower-cased, blanks (and line breaks) around keys and values removed.
    // Entries without "=" are skipped.
    static QList<QPair<QByteArray, QByteArray>> split(const QByteArray &text);

    // Fills `out`; a later entry overrides an earlier one, unknown keys are
    // ignored. Returns MSP_SUCCESS, or MSP_ERROR_INVALID_PARA_VALUE for an unknown
    // voice or a number that does not parse.
    static int parseSession(const QByteArray &text, Session *out);
    // MSP_SUCCESS, or MSP_ERROR_INVALID_PARA_VALUE when an appid is given that is
    // not 8 hexadecimal digits.
    static int parseLogin(const QByteArray &text, Login *out);

    // "xiaoyan" → "cmn-latn-pinyin+f2", "xiaoyu" → "cmn-latn-pinyin+m3"; nullptr
    // for any other name.
    static const char *espeakVoice(const QByteArray &voiceName);

    // eSpeak words per minute: 0 → 120, 5 → 200 (an unhurried announcement pace,
    // about 3.7 syllables a second), 10 → 330.
    static int espeakRate(int speed);
    // eSpeak amplitude: 0 → 20, 5 → 60, 10 → 100. Above 100 the Mandarin voices
    // clip; the engine also limits each utterance's peak.
    static int espeakAmplitude(int volume);
    // eSpeak base pitch 0..100, 50 being the voice's own.
    static int espeakPitch(int pitch);
};
