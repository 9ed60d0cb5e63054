#include "music/TrackLoudness.h"

#include "audio/LoudnessMeter.h"
#include "common/SystemCodec.h"

#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#endif
#include <sndfile.h>

#include <vector>

namespace {
constexpr sf_count_t kChunkFrames = 32768;
}

std::optional<MusicLevel::Measured> TrackLoudness::measure(const QString &path,
                                                           const std::atomic<bool> *cancel)
{
    const QFileInfo info(path);
    // libsndfile would wait for ever on a FIFO; only a regular file can be music.
    if (!info.isFile() || !info.isReadable())
        return std::nullopt;
    SF_INFO sfInfo{};
#ifdef _WIN32
    SNDFILE *file = sf_wchar_open(reinterpret_cast<const wchar_t *>(path.utf16()), SFM_READ, &sfInfo);
#else
    SNDFILE *file = sf_open(SystemCodec::toSystem(path).constData(), SFM_READ, &sfInfo);
#endif
    if (!file)
        return std::nullopt;
    if (sfInfo.channels < 1 || sfInfo.samplerate < 1) {
        sf_close(file);
        return std::nullopt;
    }
    const int channels = sfInfo.channels;
    LoudnessMeter meter(2, sfInfo.samplerate, LoudnessMeter::Peak::Sample);
    std::vector<float> in(size_t(kChunkFrames) * size_t(channels));
    std::vector<float> stereo(size_t(kChunkFrames) * 2);
    bool ok = true;
    for (;;) {
        if (cancel && cancel->load()) {
            ok = false;
            break;
        }
        const sf_count_t got = sf_readf_float(file, in.data(), kChunkFrames);
        if (got <= 0) {
            ok = got == 0 && sf_error(file) == SF_ERR_NO_ERROR;
            break;
        }
        const int rightSource = channels > 1 ? 1 : 0;
        for (sf_count_t i = 0; i < got; ++i) {
            stereo[size_t(2 * i)] = in[size_t(i * channels)];
            stereo[size_t(2 * i + 1)] = in[size_t(i * channels + rightSource)];
        }
        meter.addFrames(stereo.data(), size_t(got));
    }
    sf_close(file);
    if (!ok || !meter.isValid())
        return std::nullopt;
    return MusicLevel::Measured{meter.integratedLufs(), meter.peakDb()};
}
