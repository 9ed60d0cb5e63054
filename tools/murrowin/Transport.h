#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace murrowin {

struct HttpRequest
{
    std::string url;
    std::vector<std::string> headers; // "Name: value"
    std::string body;
};

// Receives the answer's body as it arrives.
class ResponseSink
{
public:
    virtual ~ResponseSink() = default;
    // status is the HTTP status of the answer. Returning false stops reading.
    virtual bool onBody(long status, const char *data, std::size_t size) = 0;
};

struct TransportResult
{
    enum Kind {
        Completed,     // the whole answer was read
        StoppedBySink, // the sink asked to stop reading
        Failed,        // no connection, TLS failure, time-out, broken transfer
    };
    Kind kind = Failed;
    long status = 0;   // HTTP status when an answer arrived, else 0
    std::string error; // why it failed, for Failed
};

// One POST, body streamed to the sink, bounded by timeoutMs in all.
class Transport
{
public:
    virtual ~Transport() = default;
    virtual TransportResult post(const HttpRequest &request, long timeoutMs, ResponseSink &sink) = 0;
};

} // namespace murrowin
