#include "WavWriter.h"

#include <cerrno>
#include <cstring>

namespace murrowin {

namespace {

void put16(unsigned char *p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

constexpr std::uint32_t kSampleRate = 16000;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBitsPerSample = 16;

} // namespace

std::array<unsigned char, 44> wavHeader(std::uint32_t dataBytes)
{
    std::array<unsigned char, 44> h{};
    unsigned char *p = h.data();
    std::memcpy(p, "RIFF", 4);
    put32(p + 4, 36 + dataBytes);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put32(p + 16, 16);
    put16(p + 20, 1); // PCM
    put16(p + 22, kChannels);
    put32(p + 24, kSampleRate);
    put32(p + 28, kSampleRate * kChannels * kBitsPerSample / 8);
    put16(p + 32, kChannels * kBitsPerSample / 8);
    put16(p + 34, kBitsPerSample);
    std::memcpy(p + 36, "data", 4);
    put32(p + 40, dataBytes);
    return h;
}

WavWriter::~WavWriter()
{
    if (m_file)
        std::fclose(m_file);
}

bool WavWriter::open(const std::string &path, std::string &error)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_path = path;
    m_dataBytes = 0;
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const auto header = wavHeader(0);
    if (std::fwrite(header.data(), 1, header.size(), m_file) != header.size() || std::fflush(m_file) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WavWriter::append(const char *data, std::size_t size, std::string &error)
{
    if (!m_file) {
        error = "the output file is not open";
        return false;
    }
    if (m_dataBytes + size > kMaxDataBytes) {
        error = "the audio is too long for a WAV file";
        return false;
    }
    // Flushed at once: the speech worker judges the file by its size on disk.
    if (std::fwrite(data, 1, size, m_file) != size || std::fflush(m_file) != 0) {
        error = "cannot write " + m_path + ": " + std::strerror(errno);
        return false;
    }
    m_dataBytes += size;
    return true;
}

bool WavWriter::finish(std::string &error)
{
    if (!m_file) {
        error = "the output file is not open";
        return false;
    }
    const auto header = wavHeader(static_cast<std::uint32_t>(m_dataBytes));
    bool ok = std::fseek(m_file, 0, SEEK_SET) == 0 &&
              std::fwrite(header.data(), 1, header.size(), m_file) == header.size();
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (!ok)
        error = "cannot write " + m_path + ": " + std::strerror(errno);
    return ok;
}

void WavWriter::discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_path.empty())
        std::remove(m_path.c_str());
}

} // namespace murrowin
