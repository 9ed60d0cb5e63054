#pragma once

#include <QString>

// How long one announcement may be. A shop announcement lasts seconds to a
// few minutes; a text of hours is a mistake or an attack, and would hold the
// speech worker (and its cache disk) for that long.
namespace AnnouncementLength {

// Characters of one text: about five minutes of speech at the usual speed,
// ten at the slowest.
constexpr int kMaxChars = 1500;

inline bool fits(const QString &text)
{
    return text.size() <= kMaxChars;
}

// What the operator is told of a text of `chars` characters that does not fit.
inline QString tooLongNotice(qsizetype chars)
{
    return QStringLiteral("文字太长（%1字），每条最多%2字，请分成几条。").arg(chars).arg(kMaxChars);
}

} // namespace AnnouncementLength
