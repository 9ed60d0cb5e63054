#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murrowin {

// The command line the speech worker hands us: output WAV, voice type, speed, volume.
struct Args
{
    std::string outputPath;
    std::int64_t voiceType = 0;
    double speed = 0.0;
    std::int64_t volume = 0;
};

// Parses the four arguments (program name excluded). On failure returns false
// and leaves a one-line reason in error.
bool parseArgs(const std::vector<std::string> &argv, Args &args, std::string &error);

// Strict integer parse: optional sign, decimal digits, nothing else, within int64.
bool parseInt64(std::string_view text, std::int64_t &value);

// Strict, locale-independent decimal number parse; rejects inf and nan.
bool parseFiniteDouble(std::string_view text, double &value);

} // namespace murrowin
