#pragma once

#include <cstdint>
#include <string>

namespace murrowin {

inline constexpr const char *kDefaultEndpointUrl = "https://tts.cloud.tencent.com/stream";

// The longest the network part of one run may take. The speech worker gives up
// on the tool's file after about 12 s; process start and file work need far
// less than the second kept back here.
inline constexpr int kMaxTimeoutMs = 11000;
inline constexpr int kMinTimeoutMs = 100;

// ./conf/request_parameter.ini. The [parameter] section must name all twelve
// keys even though only six reach the request; [endpoint] is optional.
struct RequestParameters
{
    std::string text = "欢迎光临";
    std::string action = "TextToStreamAudio";
    std::string codec = "pcm";
    std::int64_t expired = 0;
    std::int64_t modelType = 0;
    std::int64_t primaryLanguage = 1;
    std::int64_t projectId = 0;
    std::int64_t sampleRate = 16000;
    std::string sessionId = "123";
    std::int64_t speed = 0;
    std::int64_t voiceType = 0;
    std::int64_t volume = 5;

    std::string endpointUrl = kDefaultEndpointUrl;
    int timeoutMs = kMaxTimeoutMs;
};

// ./conf/murrowin_auth.ini, section [authorization].
struct Credentials
{
    std::int64_t appId = 0;
    std::string secretId;
    std::string secretKey;
};

bool loadRequestParameters(const std::string &path, RequestParameters &params, std::string &error);

// Error texts never quote a credential's value.
bool loadCredentials(const std::string &path, Credentials &credentials, std::string &error);

} // namespace murrowin
