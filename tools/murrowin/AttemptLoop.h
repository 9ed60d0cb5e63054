#pragma once

#include "Transport.h"

#include <cstdint>
#include <functional>
#include <string>

namespace murrowin {

inline constexpr int kMaxAttempts = 4;
// The answer is judged by its first piece: an error answer says "Error" there.
inline constexpr std::size_t kFirstPieceBytes = 1000;

struct AttemptOutcome
{
    enum Kind {
        Audio,            // the answer's audio is in the output file
        ErrorAnswers,     // every attempt got an error answer; the file holds a header only
        TransportFailure, // no answer, or the answer broke off; no output file
        OutOfTime,        // the time limit ran out between attempts; no output file
        OutputFailure,    // the output file could not be written; no output file
    };
    Kind kind = TransportFailure;
    int attempts = 0;
    std::uint64_t audioBytes = 0;
    std::string detail; // transport error, output error or the last error answer's first piece
};

// Posts the request until an answer carries audio, up to kMaxAttempts times,
// and only again after an error answer: a transport failure ends the run at
// once. Each attempt may use what is left until deadlineMs (on nowMs's clock).
//
// The output file is created only once an answer has been judged to be audio,
// and then receives the audio as it arrives; an error answer leaves the file
// alone until the last attempt, so the speech worker, which takes any file
// whose size holds still, never plays an error in place of a later success.
AttemptOutcome runAttempts(Transport &transport, const HttpRequest &request, const std::string &outputPath,
                           const std::function<std::int64_t()> &nowMs, std::int64_t deadlineMs);

} // namespace murrowin
