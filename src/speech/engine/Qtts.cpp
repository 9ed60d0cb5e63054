#include "speech/engine/Qtts.h"

#include "common/SystemCodec.h"
#include "speech/engine/EngineParams.h"
#include "speech/engine/EspeakCharacterReading.h"
#include "speech/engine/EspeakSynth.h"
#include "speech/engine/MspErrors.h"
#include "speech/engine/TextPieces.h"
#include "speech/reading/MandarinReader.h"

#include <QMutex>
#include <QStringList>
#include <QtEndian>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

// One session's text may be this long; longer texts are refused.
constexpr qsizetype kMaxTextBytes = kQttsMaxTextBytes;
// A session's text is synthesised a stretch at a time, cut at sentence ends,
// so only one stretch's audio is ever held, whatever the length of the text:
// about 200 Chinese characters, under a minute of speech.
constexpr int kStretchBytes = 600;
// Audio is handed out in blocks of one second.
constexpr qsizetype kBlockBytes = EspeakSynth::kOutputRate * 2;

struct Session
{
    std::string id;
    EngineParams::Session params;
    QByteArray text;
    bool started = false;
    QStringList stretches; // still to be synthesised
    QByteArray audio;      // 16-bit little-endian PCM of the current stretch
    qsizetype delivered = 0;
    std::function<bool()> stopped;
};

std::atomic<bool> g_loggedIn{false};
QMutex g_sessionsLock;
std::map<std::string, std::shared_ptr<Session>> g_sessions;
unsigned g_nextSession = 1;

std::shared_ptr<Session> findSession(const char *id)
{
    if (!id)
        return nullptr;
    QMutexLocker lock(&g_sessionsLock);
    const auto it = g_sessions.find(id);
    return it == g_sessions.end() ? nullptr : it->second;
}

// Synthesises the session's next stretch into `audio`; stretches that give
// no sound are passed over, so an empty `audio` means the text is done.
int synthesiseNext(Session &session)
{
    session.audio.clear();
    session.delivered = 0;
    EspeakSynth::Voice voice;
    voice.name = session.params.espeakVoice;
    voice.rate = EngineParams::espeakRate(session.params.speed);
    voice.amplitude = EngineParams::espeakAmplitude(session.params.volume);
    voice.pitch = EngineParams::espeakPitch(session.params.pitch);
    while (!session.stretches.isEmpty() && session.audio.isEmpty()) {
        if (session.stopped && session.stopped())
            return MSP_ERROR_ABORTED;
        // The voice reads toned pinyin as written, so the front end decides
        // every syllable: numbers by context, polyphones by words, tone sandhi.
        const QString text = MandarinReader::shared().speakable(session.stretches.takeFirst());
        std::vector<int16_t> samples;
        const int result = EspeakSynth::synthesise(text.toUtf8(), voice, &samples, session.stopped);
        if (result != MSP_SUCCESS)
            return result;
        session.audio.resize(qsizetype(samples.size()) * 2);
        char *out = session.audio.data();
        for (size_t i = 0; i < samples.size(); ++i)
            qToLittleEndian<qint16>(samples[i], out + 2 * i);
    }
    return MSP_SUCCESS;
}

} // namespace

int MSPLogin(const char * /*usr*/, const char * /*pwd*/, const char *params)
{
    EngineParams::Login login;
    const int parsed = EngineParams::parseLogin(QByteArray(params ? params : ""), &login);
    if (parsed != MSP_SUCCESS)
        return parsed;
    const int loaded = EspeakSynth::initialise();
    if (loaded != MSP_SUCCESS)
        return loaded;
    // Without its phrase dictionary the reading front end asks eSpeak's lexicon.
    MandarinReader::setSharedCharacterFallback(EspeakCharacterReading::pinyin);
    g_loggedIn = true;
    return MSP_SUCCESS;
}

int MSPLogout()
{
    if (!g_loggedIn.exchange(false))
        return MSP_ERROR_NOT_INIT;
    return MSP_SUCCESS;
}

const char *QTTSSessionBegin(const char *params, int *errorCode)
{
    int dummy = 0;
    int &error = errorCode ? *errorCode : dummy;
    if (!g_loggedIn) {
        error = MSP_ERROR_NOT_INIT;
        return nullptr;
    }
    auto session = std::make_shared<Session>();
    error = EngineParams::parseSession(QByteArray(params ? params : ""), &session->params);
    if (error != MSP_SUCCESS)
        return nullptr;
    QMutexLocker lock(&g_sessionsLock);
    session->id = "local-tts-" + std::to_string(g_nextSession++);
    g_sessions[session->id] = session;
    return session->id.c_str();
}

int QTTSTextPut(const char *sessionID, const char *textString, unsigned int textLen, const char * /*params*/)
{
    const std::shared_ptr<Session> session = findSession(sessionID);
    if (!session)
        return MSP_ERROR_INVALID_HANDLE;
    if (!textString)
        return MSP_ERROR_INVALID_PARA;
    if (textLen == 0)
        return MSP_ERROR_NO_DATA;
    if (session->started)
        return MSP_ERROR_INVALID_OPERATION;
    if (session->text.size() + qsizetype(textLen) > kMaxTextBytes)
        return MSP_ERROR_OVERFLOW;
    session->text.append(textString, qsizetype(textLen));
    return MSP_SUCCESS;
}

const void *QTTSAudioGet(const char *sessionID, unsigned int *audioLen, int *synthStatus, int *errorCode)
{
    unsigned int lenDummy = 0;
    int statusDummy = 0;
    int errorDummy = 0;
    unsigned int &len = audioLen ? *audioLen : lenDummy;
    int &status = synthStatus ? *synthStatus : statusDummy;
    int &error = errorCode ? *errorCode : errorDummy;
    len = 0;

    const std::shared_ptr<Session> session = findSession(sessionID);
    if (!session) {
        error = MSP_ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (!session->started) {
        if (session->text.isEmpty()) {
            error = MSP_ERROR_NO_DATA;
            return nullptr;
        }
        session->started = true;
        session->stretches = TextPieces::split(SystemCodec::fromSystem(session->text), kStretchBytes);
        session->text.clear();
    }
    if (session->delivered >= session->audio.size()) {
        const int result = synthesiseNext(*session);
        if (result != MSP_SUCCESS) {
            error = result;
            return nullptr;
        }
    }
    error = MSP_SUCCESS;
    const qsizetype left = session->audio.size() - session->delivered;
    if (left <= 0) {
        status = MSP_TTS_FLAG_DATA_END;
        return nullptr;
    }
    const qsizetype block = std::min(left, kBlockBytes);
    const char *data = session->audio.constData() + session->delivered;
    session->delivered += block;
    len = unsigned(block);
    const bool last = session->delivered >= session->audio.size() && session->stretches.isEmpty();
    status = last ? MSP_TTS_FLAG_DATA_END : MSP_TTS_FLAG_STILL_HAVE_DATA;
    return data;
}

int QTTSSessionSetStop(const char *sessionID, std::function<bool()> stopped)
{
    const std::shared_ptr<Session> session = findSession(sessionID);
    if (!session)
        return MSP_ERROR_INVALID_HANDLE;
    session->stopped = std::move(stopped);
    return MSP_SUCCESS;
}

int QTTSSessionEnd(const char *sessionID, const char * /*hints*/)
{
    if (!sessionID)
        return MSP_ERROR_INVALID_HANDLE;
    QMutexLocker lock(&g_sessionsLock);
    return g_sessions.erase(sessionID) ? MSP_SUCCESS : MSP_ERROR_INVALID_HANDLE;
}
