#include "speech/engine/EspeakSynth.h"

#include "speech/engine/MspErrors.h"

#include <QMutex>

#include <espeak-ng/speak_lib.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

QMutex g_espeakLock;
bool g_initTried = false;
int g_initResult = MSP_ERROR_NOT_INIT;
int g_espeakRate = 0;
std::string g_currentVoice;

// Peaks are held below this fraction of full scale.
constexpr float kPeakLimit = 0.97f;
// eSpeak leaves a few samples of residue (peaks of 1 or 2 in 32767) even for a
// text that says nothing; an utterance whose peak stays below this is silence.
constexpr float kSilencePeak = 64.0f / 32768.0f;

// What one synthesis collects; eSpeak hands it back with every callback.
struct Collecting
{
    std::vector<int16_t> samples;
    const std::function<bool()> *stopped = nullptr;
    bool aborted = false;
};

int collect(short *wav, int count, espeak_EVENT *events)
{
    auto *into = events ? static_cast<Collecting *>(events->user_data) : nullptr;
    if (!into)
        return 0;
    if (wav && count > 0)
        into->samples.insert(into->samples.end(), wav, wav + count);
    // Called every few milliseconds of audio: a stop asked for is honoured at
    // once, however long the text.
    if (into->stopped && *into->stopped && (*into->stopped)()) {
        into->aborted = true;
        return 1; // abandon the synthesis
    }
    return 0; // go on
}

bool resample(const std::vector<int16_t> &in, int inRate, std::vector<int16_t> *out)
{
    out->clear();
    if (in.empty())
        return true;
    const double ratio = double(EspeakSynth::kOutputRate) / inRate;
    std::vector<float> resampled(size_t(std::ceil(in.size() * ratio)) + 16);
    size_t used = 0;
    size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t error =
        soxr_oneshot(inRate, EspeakSynth::kOutputRate, 1, in.data(), in.size(), &used, resampled.data(),
                     resampled.size(), &produced, &io, &quality, nullptr);
    if (error)
        return false;
    resampled.resize(produced);

    float peak = 0.0f;
    for (float s : resampled)
        peak = std::max(peak, std::fabs(s));
    if (peak < kSilencePeak)
        return true; // silence only: no audio
    const float gain = peak > kPeakLimit ? kPeakLimit / peak : 1.0f;
    out->reserve(resampled.size());
    for (float s : resampled) {
        const long v = std::lrint(double(s) * gain * 32767.0);
        out->push_back(int16_t(std::clamp(v, -32768L, 32767L)));
    }
    return true;
}

} // namespace

int EspeakSynth::initialise()
{
    QMutexLocker lock(&g_espeakLock);
    if (g_initTried)
        return g_initResult;
    g_initTried = true;
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        g_initResult = MSP_ERROR_LOAD_MODULE;
        return g_initResult;
    }
    g_espeakRate = rate;
    espeak_SetSynthCallback(collect);
    g_initResult = MSP_SUCCESS;
    return g_initResult;
}

QByteArray EspeakSynth::phonemes(const QByteArray &utf8, const char *voiceName)
{
    if (initialise() != MSP_SUCCESS)
        return {};
    QMutexLocker lock(&g_espeakLock);
    if (g_currentVoice != voiceName) {
        if (espeak_SetVoiceByName(voiceName) != EE_OK) {
            g_currentVoice.clear();
            return {};
        }
        g_currentVoice = voiceName;
    }
    QByteArray out;
    const QByteArray text = utf8; // kept alive while eSpeak walks through it
    const void *at = text.constData();
    while (at) {
        const char *clause = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, 0);
        if (!clause)
            break;
        if (!out.isEmpty() && *clause)
            out += ' ';
        out += clause;
    }
    return out.trimmed();
}

int EspeakSynth::synthesise(const QByteArray &utf8, const Voice &voice, std::vector<int16_t> *out,
                            const std::function<bool()> &stopped)
{
    out->clear();
    Collecting raw;
    raw.stopped = &stopped;
    int inRate = 0;
    {
        QMutexLocker lock(&g_espeakLock);
        if (!g_initTried || g_initResult != MSP_SUCCESS)
            return MSP_ERROR_NOT_INIT;
        // Loading a voice reads its dictionary; do it only when the voice changes.
        if (g_currentVoice != voice.name) {
            if (espeak_SetVoiceByName(voice.name) != EE_OK) {
                g_currentVoice.clear();
                return MSP_ERROR_LOAD_MODULE;
            }
            g_currentVoice = voice.name;
        }
        espeak_SetParameter(espeakRATE, voice.rate, 0);
        espeak_SetParameter(espeakVOLUME, voice.amplitude, 0);
        espeak_SetParameter(espeakPITCH, voice.pitch, 0);
        // The end pause flushes the utterance's tail; without it the tail comes
        // out at the start of the next text.
        const espeak_ERROR result = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER,
                                                 0, espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, &raw);
        if (raw.aborted)
            return MSP_ERROR_ABORTED;
        if (result != EE_OK)
            return MSP_ERROR_LOAD_MODULE;
        inRate = g_espeakRate;
    }
    // Resampling needs no eSpeak state, so another synthesis may run meanwhile.
    if (!resample(raw.samples, inRate, out))
        return MSP_ERROR_GENERAL;
    return MSP_SUCCESS;
}
