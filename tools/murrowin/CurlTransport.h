#pragma once

#include "Transport.h"

namespace murrowin {

// libcurl (OpenSSL): certificates always verified, no redirects followed, only
// http and https. Call curl_global_init once before the first post.
class CurlTransport : public Transport
{
public:
    TransportResult post(const HttpRequest &request, long timeoutMs, ResponseSink &sink) override;
};

} // namespace murrowin
