#include "SpeechText.h"

#include "Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace murrowin {

namespace {
// 500 characters take at most 4 bytes each plus a CR before every LF; reading
// well past that keeps a huge file from costing memory without cutting text.
constexpr std::size_t kMaxReadBytes = 64 * 1024;
} // namespace

std::string speechTextFromBytes(const std::string &bytes)
{
    std::u32string text = decodeUtf8Lenient(systemToUtf8(bytes));
    if (!text.empty() && text.front() == U'\uFEFF')
        text.erase(0, 1);
    std::u32string out;
    out.reserve(std::min(text.size(), kMaxTextCharacters));
    for (std::size_t i = 0; i < text.size() && out.size() < kMaxTextCharacters; ++i) {
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
            continue;
        out.push_back(text[i]);
    }
    return encodeUtf8(out);
}

bool readSpeechText(const std::string &path, std::string &utf8, std::string &error)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string bytes(kMaxReadBytes, '\0');
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "cannot read " + path;
        return false;
    }
    bytes.resize(got);
    utf8 = speechTextFromBytes(bytes);
    return true;
}

} // namespace murrowin
