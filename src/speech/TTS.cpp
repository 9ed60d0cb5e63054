#include "speech/TTS.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "common/WavHeader.h"
#include "core/AppSettings.h"
#include "log/Log.h"
#include "speech/engine/MspErrors.h"
#include "speech/engine/Qtts.h"
#include "speech/engine/TextPieces.h"

#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>

#include <atomic>
#include <cstring>

namespace {

const TtsEngineCalls kLocalEngine = {MSPLogin,     QTTSSessionBegin, QTTSTextPut,
                                     QTTSAudioGet, QTTSSessionEnd,   QTTSSessionSetStop};
std::atomic<const TtsEngineCalls *> g_calls{&kLocalEngine};

constexpr int kParamFileBytes = 127;
// 250 ms of silence after the speech, so consecutive items do not run together.
constexpr uint32_t kTrailingSilence = WavHeader::kByteRate / 4;
constexpr int kEndOfAudio = 2;

QByteArray headerTemplate()
{
    QByteArray header = WavHeader::make(0);
    memset(header.data() + 4, 0, 4); // both size fields 0 until the audio is complete
    return header;
}

} // namespace

void TTS::setEngineCalls(const TtsEngineCalls *calls)
{
    g_calls = calls ? calls : &kLocalEngine;
}

QString TTS::configFilePath()
{
    return AppPaths::configDir() + QStringLiteral("/speech.ini");
}

QByteArray TTS::loginParams()
{
    const QSettings config(configFilePath(), QSettings::IniFormat);
    const QByteArray appId = config.value(QStringLiteral("appid")).toString().trimmed().toLatin1();
    QByteArray params;
    if (!appId.isEmpty())
        params = "appid = " + appId + ", ";
    params += "work_dir = .";
    return params;
}

QByteArray TTS::sessionParams(const char *voiceName)
{
    const AppSettings &settings = AppSettings::instance();
    // "vcn=%s, spd = %d, vol = %d", with the voice name's bytes passed unchanged.
    QByteArray params = "vcn=" + QByteArray(voiceName ? voiceName : "") +
                        ", spd = " + QByteArray::number(settings.speed.load()) +
                        ", vol = " + QByteArray::number(settings.volume.load());
    QFile extra(QStringLiteral("param.txt"));
    if (extra.open(QIODevice::ReadOnly)) {
        const QByteArray text = extra.read(kParamFileBytes);
        if (!text.isEmpty())
            params += "," + text;
    }
    return params;
}

int TTS::Init()
{
    const TtsEngineCalls &engine = *g_calls.load();
    const QByteArray params = loginParams();
    const int ret = engine.login(nullptr, nullptr, params.constData());
    if (ret != 0) {
        WLOG(LogDebug, "MSPLogin failed , Error code %d.\n", ret);
        return -1;
    }
    return 0;
}

int TTS::TextToSpeech(const char *src_text, const char *voiceName, const char *des_path,
                      const std::function<bool()> &stopped)
{
    const TtsEngineCalls &engine = *g_calls.load();
    const QByteArray params = sessionParams(voiceName);

    WLOG(LogDebug, "begin to synth...\n");
    if (!src_text || !des_path) {
        WLOG(LogDebug, "params is null!\n");
        return -1;
    }

    // The engine takes a limited text per session; a longer one is spoken in
    // pieces, each its own session, into the one file.
    QList<QByteArray> pieces;
    if (strlen(src_text) <= kQttsMaxTextBytes) {
        pieces << QByteArray(src_text);
    } else {
        const QStringList texts =
            TextPieces::split(SystemCodec::fromSystem(src_text), int(kQttsMaxTextBytes));
        for (const QString &text : texts)
            pieces << SystemCodec::toSystem(text);
        WLOG(LogInfo, "a text of %d bytes is spoken in %d pieces", int(strlen(src_text)), int(pieces.size()));
    }

    // The audio goes to a temporary file beside the target that replaces it only
    // when complete: a crash mid-synthesis must not leave a truncated file that
    // the cache would replay from then on.
    QSaveFile file(SystemCodec::fromSystem(des_path));
    uint32_t dataSize = 0;
    int endResult = 0;
    for (const QByteArray &piece : std::as_const(pieces)) {
        int ret = -1;
        const char *sessionId = engine.sessionBegin(params.constData(), &ret);
        if (ret != 0) {
            WLOG(LogDebug, "QTTSSessionBegin: qtts begin session failed Error code %d.\n", ret);
            file.cancelWriting();
            return ret;
        }
        if (stopped && engine.setStop)
            engine.setStop(sessionId, stopped);
        ret = engine.textPut(sessionId, piece.constData(), unsigned(piece.size()), nullptr);
        if (ret != 0) {
            WLOG(LogDebug, "QTTSTextPut: qtts put text failed Error code %d.\n", ret);
            engine.sessionEnd(sessionId, "TextPutError");
            file.cancelWriting();
            return ret;
        }

        if (!file.isOpen()) {
            if (!file.open(QIODevice::WriteOnly)) {
                WLOG(LogDebug, "open file %s error\n", des_path);
                engine.sessionEnd(sessionId, nullptr);
                return -1;
            }
            file.write(headerTemplate());
        }

        int fetchError = 0;
        for (;;) {
            unsigned int len = 0;
            int status = 0;
            int error = 0;
            const void *audio = engine.audioGet(sessionId, &len, &status, &error);
            WLOG(LogDebug, "get audio, len = %d, synth_status = %d, ret = %d", int(len), status, error);
            if (audio && len > 0) {
                // A disk that fills up mid-text ends the synthesis at once
                // rather than after the rest of a long text.
                if (file.write(static_cast<const char *>(audio), qint64(len)) != qint64(len)) {
                    WLOG(LogDebug, "write file %s error\n", des_path);
                    engine.sessionEnd(sessionId, "WriteError");
                    file.cancelWriting();
                    return -1;
                }
                dataSize += len;
            }
            if (status == kEndOfAudio || error != 0) {
                fetchError = error;
                break;
            }
            if (stopped && stopped()) {
                fetchError = MSP_ERROR_ABORTED;
                break;
            }
        }

        ret = engine.sessionEnd(sessionId, nullptr);
        if (ret != 0) {
            WLOG(LogDebug, "QTTSSessionEnd: qtts end failed Error code %d.\n", ret);
            endResult = ret;
        }

        if (fetchError != 0) {
            // A cut-off sentence would be replayed from the cache for good; better
            // nothing now and a fresh attempt next time.
            if (fetchError == MSP_ERROR_ABORTED)
                WLOG(LogDebug, "synthesis stopped, nothing kept: %s\n", des_path);
            else
                WLOG(LogDebug, "incomplete audio discarded: %s\n", des_path);
            file.cancelWriting();
            return fetchError;
        }
    }
    if (dataSize == 0) {
        WLOG(LogDebug, "QTTSSessionEnd: pcmwavhdr.data_size == 0.\n");
        file.cancelWriting();
        return -1;
    }

    file.write(QByteArray(int(kTrailingSilence), '\0'));
    dataSize += kTrailingSilence;
    if (!file.seek(0) || file.write(WavHeader::make(dataSize)) != WavHeader::kSize || !file.commit()) {
        WLOG(LogDebug, "write file %s error\n", des_path);
        return -1;
    }
    return endResult;
}
