#pragma once

#include <string>

namespace murrowin {

struct Endpoint
{
    std::string url;      // as configured; the request goes here
    std::string hostPort; // host name, plus ":port" when the URL names one
    std::string path;     // "/stream" for the real service
};

// Accepts https anywhere and plain http only for loopback hosts, so that the
// credentials' signature never crosses a network in the clear.
bool parseEndpoint(const std::string &url, Endpoint &endpoint, std::string &error);

bool isLoopbackHost(const std::string &host);

} // namespace murrowin
