#pragma once

#include <string>

namespace murrowin {

// Most characters one request carries; the rest of tmp.txt is dropped.
inline constexpr std::size_t kMaxTextCharacters = 500;

// Reads the text to speak: system code page, CR LF taken as "\n", a leading
// byte-order mark dropped, cut to the first kMaxTextCharacters characters
// (code points, not bytes). Returns the text as UTF-8; false if the file
// cannot be read.
bool readSpeechText(const std::string &path, std::string &utf8, std::string &error);

// The same rules applied to bytes already in memory.
std::string speechTextFromBytes(const std::string &bytes);

} // namespace murrowin
