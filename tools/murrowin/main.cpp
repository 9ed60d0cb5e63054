// murrowin OUT_WAV VOICETYPE SPEED VOLUME
// Synthesises the text of ./tmp.txt through the cloud streaming speech service
// into OUT_WAV. Reads ./conf/request_parameter.ini and ./conf/murrowin_auth.ini.
#include "CurlTransport.h"
#include "TaskProcess.h"

#include <curl/curl.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <iostream>

int main(int argc, char **argv)
{
    using namespace std::chrono;
    const auto steadyMs = [] {
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
    const std::int64_t startMs = steadyMs();
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::cerr << "murrowin: cannot start the HTTP client\n";
        return murrowin::ExitTransport;
    }
    murrowin::CurlTransport transport;
    murrowin::Environment env;
    env.transport = &transport;
    env.steadyMs = steadyMs;
    env.unixTime = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    env.startMs = startMs;

    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int rc = murrowin::runTool(arguments, env, std::cerr);
    curl_global_cleanup();
    return rc;
}
