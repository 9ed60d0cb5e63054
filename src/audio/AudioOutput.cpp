#include "audio/AudioOutput.h"

#include "audio/QtAudioOutput.h"

#ifdef OSTREVAN_HAVE_PULSEAUDIO
#include "audio/PulseAudioOutput.h"
#endif

std::unique_ptr<AudioOutput> AudioOutput::create(const QByteArray &streamName)
{
#ifdef OSTREVAN_HAVE_PULSEAUDIO
    return std::make_unique<PulseAudioOutput>(streamName);
#else
    Q_UNUSED(streamName);
    return std::make_unique<QtAudioOutput>();
#endif
}
