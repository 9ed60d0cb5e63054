#include "modes/text/WriteSleepWav.h"

#include "common/SystemCodec.h"
#include "common/WavHeader.h"
#include "log/Log.h"

#include <QSaveFile>

#include <algorithm>
#include <cstdint>

namespace {
// A long pause is large (about 1.9 MB a minute); write it in slices instead of
// allocating the whole silence at once.
constexpr qint64 kSlice = 64 * 1024;
constexpr qint64 kBytesPerMs = WavHeader::kByteRate / 1000;
// The RIFF size field holds data length + 36.
constexpr qint64 kMaxData = qint64(UINT32_MAX) - 36;
} // namespace

bool WriteSleepWav(const QString &path, int ms, const std::atomic<bool> *cancel)
{
    const QByteArray path8 = SystemCodec::toSystem(path);
    if (ms < 0) {
        WLOG(LogError, "negative silence length %d ms for file(%s)", ms, path8.constData());
        return false;
    }
    const qint64 dataLength = qint64(ms) * kBytesPerMs;
    if (dataLength > kMaxData) {
        WLOG(LogError, "silence of %d ms does not fit a WAV file(%s)", ms, path8.constData());
        return false;
    }

    // Written beside the target and renamed at the end, so a full disk never
    // leaves a short file that export would take for a finished one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        WLOG(LogError, "open file(%s) for write failed", path8.constData());
        return false;
    }
    bool ok = file.write(WavHeader::make(uint32_t(dataLength))) == WavHeader::kSize;
    const QByteArray zeros(int(std::min(kSlice, std::max<qint64>(dataLength, 1))), '\0');
    for (qint64 left = dataLength; ok && left > 0;) {
        if (cancel && cancel->load()) {
            file.cancelWriting();
            WLOG(LogInfo, "writing file(%s) cancelled", path8.constData());
            return false;
        }
        const qint64 n = std::min<qint64>(left, zeros.size());
        ok = file.write(zeros.constData(), n) == n;
        left -= n;
    }
    if (!ok || !file.commit()) {
        file.cancelWriting();
        WLOG(LogError, "write file(%s) failed: %s", path8.constData(),
             file.errorString().toLocal8Bit().constData());
        return false;
    }
    return true;
}
