#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

// eSpeak NG inside this process. It may be initialised only once per process
// (a second initialisation hangs) and crashes when two threads synthesise at
// once, so every use goes through this class and its one lock.
class EspeakSynth
{
public:
    struct Voice
    {
        const char *name = nullptr; // eSpeak voice with variant, e.g. "cmn-latn-pinyin+f2"
        int rate = 175;
        int amplitude = 100;
        int pitch = 50;
    };

    // Loads eSpeak NG and its data on the first call; later calls return the
    // first call's result. MSP_SUCCESS or MSP_ERROR_LOAD_MODULE.
    static int initialise();

    // Synthesises UTF-8 text into 16000 Hz mono samples. An utterance whose peak
    // would come near full scale is turned down as a whole, so nothing clips.
    // A text that produces only silence yields no samples. Returns MSP_SUCCESS,
    // MSP_ERROR_NOT_INIT or MSP_ERROR_LOAD_MODULE (voice missing, synthesis failed).
    // `stopped`, when given, is asked every few milliseconds of audio made;
    // once it answers true the synthesis ends with MSP_ERROR_ABORTED and no
    // samples.
    static int synthesise(const QByteArray &utf8, const Voice &voice, std::vector<int16_t> *out,
                          const std::function<bool()> &stopped = {});

    // eSpeak's phoneme mnemonics for UTF-8 text in the given voice ("p'iE35n"),
    // clauses joined by blanks; empty when eSpeak is not loaded.
    static QByteArray phonemes(const QByteArray &utf8, const char *voiceName);

    static constexpr int kOutputRate = 16000;
};
