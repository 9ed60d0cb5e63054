#include "common/WavHeader.h"

#include <QtEndian>

namespace WavHeader {

QByteArray make(uint32_t dataSize)
{
    QByteArray h(kSize, '\0');
    char *p = h.data();
    auto put32 = [p](int offset, uint32_t v) { qToLittleEndian<quint32>(v, p + offset); };
    auto put16 = [p](int offset, uint16_t v) { qToLittleEndian<quint16>(v, p + offset); };
    memcpy(p, "RIFF", 4);
    put32(4, dataSize + 36);
    memcpy(p + 8, "WAVE", 4);
    memcpy(p + 12, "fmt ", 4);
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 1); // mono
    put32(24, kSampleRate);
    put32(28, kByteRate);
    put16(32, 2);  // block align
    put16(34, 16); // bits per sample
    memcpy(p + 36, "data", 4);
    put32(40, dataSize);
    return h;
}

bool parse(const QByteArray &header, Info *info)
{
    if (header.size() < kSize)
        return false;
    info->byteRate = qFromLittleEndian<quint32>(header.constData() + 28);
    info->dataSize = qFromLittleEndian<quint32>(header.constData() + 40);
    return true;
}

} // namespace WavHeader
