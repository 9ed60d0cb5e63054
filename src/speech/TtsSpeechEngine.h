#pragma once

#include "speech/SpeechEngine.h"

// The real thing: the local engine through TTS, and PlayWav.
class TtsSpeechEngine : public SpeechEngine
{
public:
    int init() override;
    int textToSpeech(const QByteArray &text, const QByteArray &voiceName, const QByteArray &wavPath,
                     const StopRequest &stop) override;
    bool playWav(const QByteArray &wavPath, const StopRequest &stop) override;
};
