#include "RequestBody.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace murrowin {

std::vector<Member> requestMembers(const RequestParameters &params, const Credentials &credentials,
                                   const Args &args, const std::string &textUtf8, std::int64_t unixTime)
{
    return {
        {"Action", std::string("TextToStreamAudio")},
        {"AppId", credentials.appId},
        {"Codec", params.codec},
        {"Expired", unixTime + kValiditySeconds},
        {"ModelType", params.modelType},
        {"PrimaryLanguage", params.primaryLanguage},
        {"ProjectId", params.projectId},
        {"SampleRate", params.sampleRate},
        {"SecretId", credentials.secretId},
        {"SessionId", params.sessionId},
        {"Timestamp", unixTime},
        {"VoiceType", args.voiceType},
        {"Volume", args.volume},
        {"Speed", args.speed},
        {"Text", textUtf8},
    };
}

std::string formatShortestDouble(double value)
{
    // Shortest round-trip digits in scientific form, e.g. "-9.999e-01".
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (ec != std::errc())
        return "0.0";
    std::string sci(buf, end);
    if (!std::isfinite(value))
        return sci;

    std::string sign;
    std::size_t pos = 0;
    if (sci[0] == '-') {
        sign = "-";
        pos = 1;
    }
    const std::size_t e = sci.find('e');
    std::string digits;
    for (std::size_t i = pos; i < e; ++i)
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    const int exponent = std::atoi(sci.c_str() + e + 1);

    // Python's repr keeps the fixed form for exponents -4 .. 15.
    if (exponent < -4 || exponent >= 16) {
        std::string mantissa = digits.substr(0, 1);
        if (digits.size() > 1)
            mantissa += "." + digits.substr(1);
        std::string exp = std::to_string(std::abs(exponent));
        if (exp.size() < 2)
            exp = "0" + exp;
        return sign + mantissa + "e" + (exponent < 0 ? "-" : "+") + exp;
    }
    std::string intPart, fracPart;
    if (exponent < 0) {
        intPart = "0";
        fracPart = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            intPart = digits + std::string(intDigits - digits.size(), '0');
        } else {
            intPart = digits.substr(0, intDigits);
            fracPart = digits.substr(intDigits);
        }
    }
    if (fracPart.empty())
        fracPart = "0";
    return sign + intPart + "." + fracPart;
}

std::string valueText(const Member &member)
{
    if (const auto *s = std::get_if<std::string>(&member.value))
        return *s;
    if (const auto *i = std::get_if<std::int64_t>(&member.value))
        return std::to_string(*i);
    return formatShortestDouble(std::get<double>(member.value));
}

namespace {

std::string jsonString(const std::string &utf8)
{
    // ensure_ascii: every non-ASCII character (and DEL) as \uXXXX in lower-case
    // hex, surrogate pairs beyond the BMP; broken UTF-8 becomes U+FFFD.
    return nlohmann::json(utf8).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string jsonBody(const std::vector<Member> &members)
{
    std::string out = "{";
    bool first = true;
    for (const Member &m : members) {
        if (!first)
            out += ", ";
        first = false;
        out += jsonString(m.name);
        out += ": ";
        if (const auto *s = std::get_if<std::string>(&m.value))
            out += jsonString(*s);
        else
            out += valueText(m);
    }
    out += "}";
    return out;
}

} // namespace murrowin
