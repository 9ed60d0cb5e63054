#pragma once

#include "RequestBody.h"

#include <string>
#include <string_view>
#include <vector>

namespace murrowin {

// Decodes every %XX escape (two hex digits) into its byte; a '%' that does not
// start such an escape is kept as it stands.
std::string percentDecode(std::string_view text);

// "POST" + host[:port] + path + "?" + key=value pairs sorted by key (byte
// order), joined by "&", each value in its text form with escapes decoded.
std::string signingString(const std::string &hostPort, const std::string &path,
                          const std::vector<Member> &members);

// Base64 (standard alphabet, padded) of HMAC-SHA1(key, data).
std::string hmacSha1Base64(const std::string &key, const std::string &data);

} // namespace murrowin
