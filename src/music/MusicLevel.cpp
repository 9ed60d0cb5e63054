#include "music/MusicLevel.h"

#include "audio/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

double MusicLevel::trackGainDb(const std::optional<Measured> &measured, bool evenLoudness)
{
    if (!evenLoudness)
        return 0.0;
    if (!measured)
        return kFullLevelLufs - kAssumedLufs;
    if (!(measured->lufs > LoudnessMeter::kSilence))
        return 0.0;
    double gain = std::min(kFullLevelLufs - measured->lufs, kMaxGainDb);
    // Raised no further than its loudest sample allows: a clipped track would
    // sound worse than a quiet one.
    gain = std::min(gain, -measured->peakDb);
    return gain;
}

QString MusicLevel::describeTrack(const std::optional<Measured> &measured, bool evenLoudness)
{
    if (!measured)
        return QStringLiteral("响度未测，播放时自动测量");
    if (!(measured->lufs > LoudnessMeter::kSilence))
        return QStringLiteral("无声");
    const QString level = QStringLiteral("响度 %1 LUFS").arg(measured->lufs, 0, 'f', 1);
    const double gain = trackGainDb(measured, evenLoudness);
    if (!evenLoudness || std::fabs(gain) < 0.5)
        return level + QStringLiteral("，按原音量播放");
    return level +
           (gain > 0 ? QStringLiteral("，播放时调高 %1 分贝") : QStringLiteral("，播放时调低 %1 分贝"))
               .arg(std::fabs(gain), 0, 'f', 1);
}

QString MusicLevel::describeVolume(int musicVol)
{
    if (musicVol <= 0)
        return QStringLiteral("静音");
    const int below = int(std::lround(-20.0 * std::log10(std::min(musicVol, 100) / 100.0)));
    if (below == 0)
        return QStringLiteral("和广播一样响");
    return QStringLiteral("比广播小 %1 分贝").arg(below);
}

QList<QPair<int, QString>> MusicLevel::duckChoices()
{
    return {
        {0, QStringLiteral("按语音音量调低（原来的方式）")}, {6, QStringLiteral("稍微降低（6 分贝）")},
        {10, QStringLiteral("降到约一半响（10 分贝）")},     {15, QStringLiteral("明显降低（15 分贝）")},
        {20, QStringLiteral("大幅降低（20 分贝）")},         {30, QStringLiteral("几乎听不到（30 分贝）")}};
}

QString MusicLevel::describeDuck(int db)
{
    for (const auto &choice : duckChoices()) {
        if (choice.first == db)
            return choice.second;
    }
    return QStringLiteral("降低 %1 分贝").arg(db);
}

double MusicLevel::duckDb(int setting)
{
    return setting > 0 ? double(setting) : 0.0;
}
