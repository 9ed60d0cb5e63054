#pragma once

#include "Args.h"
#include "Config.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace murrowin {

// How long a signed request stays valid, in seconds.
inline constexpr std::int64_t kValiditySeconds = 3600;

struct Member
{
    std::string name;
    std::variant<std::string, std::int64_t, double> value; // strings are UTF-8
};

// The fifteen members of the request, in the order the service receives them.
std::vector<Member> requestMembers(const RequestParameters &params, const Credentials &credentials,
                                   const Args &args, const std::string &textUtf8, std::int64_t unixTime);

// One line, ", " between members and ": " after names, every non-ASCII
// character as a \u escape: the body is pure ASCII.
std::string jsonBody(const std::vector<Member> &members);

// A member's value as text: strings raw, numbers exactly as the body has them.
std::string valueText(const Member &member);

// The shortest decimal form that reads back as the same double, written the
// way Python's repr writes floats (0.0001, -0.9999, 1.0, 1e-05, 1e+16).
std::string formatShortestDouble(double value);

} // namespace murrowin
