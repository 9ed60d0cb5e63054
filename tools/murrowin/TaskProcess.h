#pragma once

#include "Args.h"
#include "Transport.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace murrowin {

// Exit codes. Nobody reads them today, but a failure never reports success.
enum ExitCode : int {
    ExitOk = 0,
    ExitUsage = 1,        // bad command line
    ExitInput = 2,        // an ini file or tmp.txt missing, incomplete or unreadable
    ExitTransport = 3,    // no answer, broken transfer or time limit
    ExitErrorAnswers = 4, // the service answered with errors every time
    ExitOutput = 5,       // the output file could not be written
};

// Where the tool finds its inputs and how it reaches the network and clocks.
struct Environment
{
    std::string textPath = "tmp.txt";
    std::string parametersPath = "./conf/request_parameter.ini";
    std::string credentialsPath = "./conf/murrowin_auth.ini";
    Transport *transport = nullptr;
    std::function<std::int64_t()> steadyMs; // monotonic milliseconds
    std::function<std::int64_t()> unixTime; // seconds since 1970
    std::int64_t startMs = 0;               // steadyMs() when the process started
};

// Synthesises the text of tmp.txt into args.outputPath. Failures leave one line
// on err; the SecretKey and the signature never appear in it.
int task_process(const Args &args, const Environment &env, std::ostream &err);

// Parses the command line (program name excluded) and runs task_process.
int runTool(const std::vector<std::string> &arguments, const Environment &env, std::ostream &err);

} // namespace murrowin
