#include "speech/ReadingPreview.h"

#include "audio/AudioOutput.h"
#include "common/Clock.h"
#include "core/AppSettings.h"
#include "core/VoiceTable.h"
#include "log/Log.h"
#include "speech/engine/EngineParams.h"
#include "speech/engine/EspeakSynth.h"
#include "speech/engine/MspErrors.h"

#include <QAudioFormat>
#include <QThread>

#include <stop_token>

namespace {

// Plays 16 kHz mono samples to their end, or until a stop is requested.
void play(const std::vector<int16_t> &samples, const std::stop_token &cut)
{
    QAudioFormat format;
    format.setSampleRate(EspeakSynth::kOutputRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    std::unique_ptr<AudioOutput> output = AudioOutput::create("preview");
    QString error;
    if (!output->open(format, 250, &error)) {
        WLOG(LogWarning, "reading preview not heard: %s", qUtf8Printable(error));
        return;
    }
    const char *data = reinterpret_cast<const char *>(samples.data());
    const qint64 size = qint64(samples.size()) * 2;
    qint64 offset = 0;
    Clock &clock = Clock::instance();
    const uint32_t start = clock.tickCount();
    // However the output behaves, a preview ends a little after its length.
    const uint32_t limit = uint32_t(size * 1000 / (2 * EspeakSynth::kOutputRate)) + 2000;
    while (!cut.stop_requested() && !output->failed() && Clock::elapsed(start, clock.tickCount()) < limit) {
        if (offset < size) {
            const qint64 written = output->write(data + offset, size - offset);
            if (written > 0)
                offset += written;
        } else {
            output->drain();
            if (output->isDrained())
                break;
        }
        QThread::msleep(5);
    }
}

} // namespace

ReadingPreview::ReadingPreview(QObject *parent) : QObject(parent) {}

ReadingPreview::~ReadingPreview()
{
    stop();
}

int ReadingPreview::synthesise(const QStringList &syllables, std::vector<int16_t> *samples)
{
    samples->clear();
    const int loaded = EspeakSynth::initialise();
    if (loaded != MSP_SUCCESS)
        return loaded;
    const AppSettings &settings = AppSettings::instance();
    // The voice code is "xf_<voice>" for a local voice.
    const QString local = VoiceTable::localVoiceFor(settings.yusheng());
    EspeakSynth::Voice voice;
    voice.name = EngineParams::espeakVoice(local.mid(local.indexOf(u'_') + 1).toLatin1());
    if (!voice.name)
        voice.name = EngineParams::espeakVoice("xiaoyan");
    voice.rate = EngineParams::espeakRate(settings.speed);
    voice.amplitude = EngineParams::espeakAmplitude(settings.volume);
    voice.pitch = EngineParams::espeakPitch(5);
    // The voice reads toned pinyin as written.
    return EspeakSynth::synthesise(syllables.join(u' ').toUtf8(), voice, samples);
}

bool ReadingPreview::speak(const QStringList &syllables)
{
    stop();
    auto samples = std::make_shared<std::vector<int16_t>>();
    const int result = synthesise(syllables, samples.get());
    if (result != MSP_SUCCESS || samples->empty()) {
        WLOG(LogWarning, "reading preview of \"%s\" not synthesised (%d)",
             qUtf8Printable(syllables.join(u' ')), result);
        return false;
    }
    m_sounding = true;
    const quint64 preview = ++m_preview;
    m_thread = std::jthread([this, samples, preview](std::stop_token cut) {
        play(*samples, cut);
        m_sounding = false;
        // Only the latest preview is reported, and only when it ran to its
        // end: a cut one was ended here, by a new preview or the dialog going.
        if (cut.stop_requested())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, preview] {
                if (preview == m_preview)
                    emit finished();
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool ReadingPreview::isSpeaking() const
{
    return m_sounding;
}

void ReadingPreview::stop()
{
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_thread.join();
}
