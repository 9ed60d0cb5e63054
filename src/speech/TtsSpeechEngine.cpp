#include "speech/TtsSpeechEngine.h"

#include "common/StopRequest.h"
#include "speech/PlayWav.h"
#include "speech/TTS.h"

int TtsSpeechEngine::init()
{
    PrepareAudioOutput();
    return TTS::Init();
}

int TtsSpeechEngine::textToSpeech(const QByteArray &text, const QByteArray &voiceName,
                                  const QByteArray &wavPath, const StopRequest &stop)
{
    // The worker's stop request, and its shutdown, end a long synthesis at once.
    return TTS::TextToSpeech(text.constData(), voiceName.constData(), wavPath.constData(),
                             [&stop] { return bool(stop); });
}

bool TtsSpeechEngine::playWav(const QByteArray &wavPath, const StopRequest &stop)
{
    return PlayWav(wavPath.constData(), stop);
}
