#pragma once

#include <QByteArray>
#include <cstdint>

// The canonical 44-byte header of every WAV file the program writes or plays:
// PCM, 16000 Hz, 16-bit, mono. The speech cache, the silence files and the
// cloud tool's output share it, so they can be joined by stream copy.
namespace WavHeader {

constexpr int kSize = 44;
constexpr uint32_t kSampleRate = 16000;
constexpr uint32_t kByteRate = 32000;

// The header for `dataSize` bytes of audio (RIFF size = dataSize + 36).
QByteArray make(uint32_t dataSize);

struct Info
{
    uint32_t byteRate = 0;
    uint32_t dataSize = 0;
};
// Reads the byte rate (offset 28) and data size (offset 40); false when fewer
// than 44 bytes are given.
bool parse(const QByteArray &header, Info *info);

} // namespace WavHeader
