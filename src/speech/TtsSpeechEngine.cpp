#include "speech/TtsSpeechEngine.h"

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
    return TTS::TextToSpeech(text.constData(), voiceName.constData(), wavPath.constData());
}

bool TtsSpeechEngine::playWav(const QByteArray &wavPath)
{
    return PlayWav(wavPath.constData());
}
