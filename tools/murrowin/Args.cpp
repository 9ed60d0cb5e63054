#include "Args.h"

#include <charconv>
#include <cmath>

namespace murrowin {

bool parseInt64(std::string_view text, std::int64_t &value)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-'))
            return false;
    }
    if (text.empty())
        return false;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool parseFiniteDouble(std::string_view text, double &value)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-'))
            return false;
    }
    if (text.empty())
        return false;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool parseArgs(const std::vector<std::string> &argv, Args &args, std::string &error)
{
    if (argv.size() < 4) {
        static const char *const names[] = {"output WAV path", "voice type", "speed", "volume"};
        error = std::string("missing argument: ") + names[argv.size()] +
                " (usage: murrowin OUT_WAV VOICETYPE SPEED VOLUME)";
        return false;
    }
    if (argv.size() > 4) {
        // A path with blanks that lost its quotes would shift every later argument.
        error = "too many arguments (usage: murrowin OUT_WAV VOICETYPE SPEED VOLUME)";
        return false;
    }
    if (argv[0].empty()) {
        error = "the output WAV path is empty";
        return false;
    }
    Args parsed;
    parsed.outputPath = argv[0];
    if (!parseInt64(argv[1], parsed.voiceType)) {
        error = "the voice type is not an integer: " + argv[1];
        return false;
    }
    if (!parseFiniteDouble(argv[2], parsed.speed)) {
        error = "the speed is not a number: " + argv[2];
        return false;
    }
    if (!parseInt64(argv[3], parsed.volume)) {
        error = "the volume is not an integer: " + argv[3];
        return false;
    }
    args = parsed;
    return true;
}

} // namespace murrowin
