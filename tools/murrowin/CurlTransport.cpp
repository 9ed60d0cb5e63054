#include "CurlTransport.h"

#include <curl/curl.h>

#include <memory>

namespace murrowin {

namespace {

struct EasyDeleter
{
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct ListDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

struct WriteContext
{
    CURL *curl;
    ResponseSink *sink;
    bool stopped = false;
};

size_t onWrite(char *data, size_t size, size_t count, void *user)
{
    auto *ctx = static_cast<WriteContext *>(user);
    const size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(ctx->curl, CURLINFO_RESPONSE_CODE, &status);
    if (!ctx->sink->onBody(status, data, bytes)) {
        ctx->stopped = true;
        return bytes == 0 ? 1 : 0; // any count other than bytes aborts the transfer
    }
    return bytes;
}

} // namespace

TransportResult CurlTransport::post(const HttpRequest &request, long timeoutMs, ResponseSink &sink)
{
    TransportResult result;
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        result.error = "cannot start the HTTP client";
        return result;
    }
    curl_slist *raw = nullptr;
    for (const std::string &h : request.headers)
        raw = curl_slist_append(raw, h.c_str());
    // Without this libcurl may wait for a "100 Continue" before sending a long body.
    raw = curl_slist_append(raw, "Expect:");
    std::unique_ptr<curl_slist, ListDeleter> headers(raw);

    WriteContext ctx{curl.get(), &sink};
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ctx);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    // One bound for connecting and reading alike, so a silent server cannot
    // keep the tool alive past the speech worker's patience.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);

    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    if (ctx.stopped) {
        result.kind = TransportResult::StoppedBySink;
    } else if (rc == CURLE_OK) {
        result.kind = TransportResult::Completed;
    } else {
        result.kind = TransportResult::Failed;
        result.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    }
    return result;
}

} // namespace murrowin
