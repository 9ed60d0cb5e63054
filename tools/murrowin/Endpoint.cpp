#include "Endpoint.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace murrowin {

namespace {

struct UrlDeleter
{
    void operator()(CURLU *u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter
{
    void operator()(char *s) const { curl_free(s); }
};

bool part(CURLU *u, CURLUPart which, std::string &out)
{
    char *raw = nullptr;
    if (curl_url_get(u, which, &raw, 0) != CURLUE_OK)
        return false;
    std::unique_ptr<char, CurlStringDeleter> hold(raw);
    out = raw;
    return true;
}

} // namespace

bool isLoopbackHost(const std::string &host)
{
    std::string h = host;
    std::transform(h.begin(), h.end(), h.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (h == "localhost" || h == "[::1]" || h == "::1")
        return true;
    // 127.0.0.0/8 in dotted decimal, four parts.
    int parts = 0;
    std::size_t i = 0;
    std::string first;
    while (i <= h.size()) {
        const std::size_t dot = h.find('.', i);
        const std::string piece = h.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
        if (piece.empty() || piece.size() > 3 ||
            !std::all_of(piece.begin(), piece.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(piece) > 255)
            return false;
        if (parts == 0)
            first = piece;
        ++parts;
        if (dot == std::string::npos)
            break;
        i = dot + 1;
    }
    return parts == 4 && std::stoi(first) == 127;
}

bool parseEndpoint(const std::string &url, Endpoint &endpoint, std::string &error)
{
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u) {
        error = "out of memory";
        return false;
    }
    if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        error = "the endpoint URL is not valid: " + url;
        return false;
    }
    std::string scheme, host, port, path;
    if (!part(u.get(), CURLUPART_SCHEME, scheme) || !part(u.get(), CURLUPART_HOST, host)) {
        error = "the endpoint URL is not valid: " + url;
        return false;
    }
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "https" && !(scheme == "http" && isLoopbackHost(host))) {
        error = "the endpoint must use https (plain http only on this machine): " + url;
        return false;
    }
    if (!part(u.get(), CURLUPART_PATH, path) || path.empty())
        path = "/";
    Endpoint e;
    e.url = url;
    e.hostPort = host;
    // Without CURLU_DEFAULT_PORT the port is there only when the URL names it.
    if (part(u.get(), CURLUPART_PORT, port))
        e.hostPort += ":" + port;
    e.path = path;
    endpoint = e;
    return true;
}

} // namespace murrowin
