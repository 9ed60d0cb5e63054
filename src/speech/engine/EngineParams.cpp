#include "speech/engine/EngineParams.h"

#include "speech/engine/MspErrors.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

bool parseLevel(const QByteArray &value, int *out)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = int(std::lround(std::clamp(v, 0.0, 10.0)));
    return true;
}

bool isHexId(const QByteArray &id)
{
    if (id.size() != 8)
        return false;
    for (char c : id) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

} // namespace

QList<QPair<QByteArray, QByteArray>> EngineParams::split(const QByteArray &text)
{
    QList<QPair<QByteArray, QByteArray>> entries;
    for (const QByteArray &entry : text.split(',')) {
        const qsizetype eq = entry.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = entry.left(eq).trimmed().toLower();
        if (key.isEmpty())
            continue;
        entries.append({key, entry.mid(eq + 1).trimmed()});
    }
    return entries;
}

int EngineParams::parseSession(const QByteArray &text, Session *out)
{
    Session s;
    for (const auto &[key, value] : split(text)) {
        if (key == "vcn" || key == "voice_name") {
            s.voiceName = value;
        } else if (key == "spd" || key == "speed") {
            if (!parseLevel(value, &s.speed))
                return MSP_ERROR_INVALID_PARA_VALUE;
        } else if (key == "vol" || key == "volume") {
            if (!parseLevel(value, &s.volume))
                return MSP_ERROR_INVALID_PARA_VALUE;
        } else if (key == "pit" || key == "pitch") {
            if (!parseLevel(value, &s.pitch))
                return MSP_ERROR_INVALID_PARA_VALUE;
        }
    }
    s.espeakVoice = espeakVoice(s.voiceName);
    if (!s.espeakVoice)
        return MSP_ERROR_INVALID_PARA_VALUE;
    *out = s;
    return MSP_SUCCESS;
}

int EngineParams::parseLogin(const QByteArray &text, Login *out)
{
    Login l;
    for (const auto &[key, value] : split(text)) {
        if (key == "appid")
            l.appId = value;
        else if (key == "work_dir")
            l.workDir = value;
    }
    if (!l.appId.isEmpty() && !isHexId(l.appId))
        return MSP_ERROR_INVALID_PARA_VALUE;
    *out = l;
    return MSP_SUCCESS;
}

const char *EngineParams::espeakVoice(const QByteArray &voiceName)
{
    const QByteArray name = voiceName.toLower();
    if (name == "xiaoyan")
        return "cmn-latn-pinyin+f2";
    if (name == "xiaoyu")
        return "cmn-latn-pinyin+m3";
    return nullptr;
}

int EngineParams::espeakRate(int speed)
{
    speed = std::clamp(speed, 0, 10);
    return speed <= 5 ? 120 + 16 * speed : 200 + 26 * (speed - 5);
}

int EngineParams::espeakAmplitude(int volume)
{
    return 20 + 8 * std::clamp(volume, 0, 10);
}

int EngineParams::espeakPitch(int pitch)
{
    return 10 * std::clamp(pitch, 0, 10);
}
