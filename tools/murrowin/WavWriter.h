#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace murrowin {

// The canonical 44-byte header for PCM, 16000 Hz, 16 bits, one channel.
std::array<unsigned char, 44> wavHeader(std::uint32_t dataBytes);

// Writes the audio as it arrives, so that a reader polling the file's size sees
// it grow, and fills in the header's sizes only when the audio is complete.
class WavWriter
{
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    // Creates or truncates the file and writes a header stating no audio.
    bool open(const std::string &path, std::string &error);
    bool append(const char *data, std::size_t size, std::string &error);
    // Patches the header's sizes and closes the file.
    bool finish(std::string &error);
    // Closes and deletes a file that must not be taken for a result.
    void discard();

    bool isOpen() const { return m_file != nullptr; }
    std::uint64_t dataBytes() const { return m_dataBytes; }

    // Audio beyond this would overflow the header's 32-bit sizes.
    static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

private:
    std::FILE *m_file = nullptr;
    std::string m_path;
    std::uint64_t m_dataBytes = 0;
};

} // namespace murrowin
