#pragma once

#include <string>
#include <string_view>

namespace murrowin {

// Decodes UTF-8, replacing every byte that does not start a well-formed
// sequence (overlong forms, surrogates, values past U+10FFFF, cut sequences)
// by U+FFFD, the way the GUI's codec reads broken text.
std::u32string decodeUtf8Lenient(std::string_view bytes);

std::string encodeUtf8(std::u32string_view text);

// Text in the system code page as UTF-8. Qt 6 takes the system code page to be
// UTF-8 on every Unix, and the GUI writes tmp.txt through that codec.
std::string systemToUtf8(const std::string &bytes);

} // namespace murrowin
