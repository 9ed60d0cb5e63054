#include "speech/TtsSpeechEngine.h"

#include "common/Globals.h"
#include "speech/PlayWav.h"
#include "speech/TTS.h"

int TtsSpeechEngine::init()
{
    PrepareAudioOutput();
    return TTS::Init();
}

int TtsSpeechEngine::textToSpeech(const QByteArray &text, const QByteArray &voiceName,
                                  const QByteArray &wavPath)
{
    // The worker's stop request, and its shutdown, end a long synthesis at once.
    return TTS::TextToSpeech(text.constData(), voiceName.constData(), wavPath.constData(),
                             [] { return bool(g_stopPlay); });
}

bool TtsSpeechEngine::playWav(const QByteArray &wavPath)
{
    return PlayWav(wavPath.constData());
}
