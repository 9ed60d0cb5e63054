#include "Config.h"

#include "Args.h"

#include <ini.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace murrowin {

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Section and key names are matched without regard to case, as Windows profile
// files are; a key given twice keeps its last value.
using IniValues = std::map<std::string, std::string>;

int collect(void *user, const char *section, const char *name, const char *value)
{
    auto *values = static_cast<IniValues *>(user);
    (*values)[lower(section) + "\n" + lower(name)] = value;
    return 1;
}

bool readIni(const std::string &path, IniValues &values, std::string &error)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // Lines inih cannot take are skipped rather than fatal: only the keys we
    // need decide whether the file is usable.
    const int rc = ini_parse_file(f, collect, &values);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (rc == -2 || failed) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

const std::string *find(const IniValues &values, const char *section, const char *key)
{
    auto it = values.find(lower(section) + "\n" + lower(key));
    return it == values.end() ? nullptr : &it->second;
}

} // namespace

bool loadRequestParameters(const std::string &path, RequestParameters &params, std::string &error)
{
    IniValues values;
    if (!readIni(path, values, error))
        return false;

    RequestParameters p;
    struct TextKey
    {
        const char *name;
        std::string *target;
    };
    struct IntKey
    {
        const char *name;
        std::int64_t *target;
    };
    const TextKey textKeys[] = {
        {"Text", &p.text}, {"Action", &p.action}, {"Codec", &p.codec}, {"SessionId", &p.sessionId}};
    const IntKey intKeys[] = {
        {"Expired", &p.expired},     {"ModelType", &p.modelType},   {"PrimaryLanguage", &p.primaryLanguage},
        {"ProjectId", &p.projectId}, {"SampleRate", &p.sampleRate}, {"Speed", &p.speed},
        {"VoiceType", &p.voiceType}, {"Volume", &p.volume}};

    for (const auto &key : textKeys) {
        const std::string *v = find(values, "parameter", key.name);
        if (!v) {
            error = path + ": missing key " + key.name + " in [parameter]";
            return false;
        }
        *key.target = *v;
    }
    for (const auto &key : intKeys) {
        const std::string *v = find(values, "parameter", key.name);
        if (!v) {
            error = path + ": missing key " + key.name + " in [parameter]";
            return false;
        }
        if (!parseInt64(*v, *key.target)) {
            error = path + ": " + key.name + " is not an integer: " + *v;
            return false;
        }
    }

    if (const std::string *url = find(values, "endpoint", "Url")) {
        if (url->empty()) {
            error = path + ": [endpoint] Url is empty";
            return false;
        }
        p.endpointUrl = *url;
    }
    if (const std::string *t = find(values, "endpoint", "TimeoutMs")) {
        std::int64_t ms = 0;
        if (!parseInt64(*t, ms) || ms < kMinTimeoutMs || ms > kMaxTimeoutMs) {
            error = path + ": [endpoint] TimeoutMs must be an integer from " + std::to_string(kMinTimeoutMs) +
                    " to " + std::to_string(kMaxTimeoutMs) + ": " + *t;
            return false;
        }
        p.timeoutMs = static_cast<int>(ms);
    }
    params = p;
    return true;
}

bool loadCredentials(const std::string &path, Credentials &credentials, std::string &error)
{
    IniValues values;
    if (!readIni(path, values, error))
        return false;

    Credentials c;
    const char *const keys[] = {"AppId", "SecretId", "SecretKey"};
    for (const char *key : keys) {
        const std::string *v = find(values, "authorization", key);
        if (!v || v->empty()) {
            error = path + ": missing key " + key + " in [authorization]";
            return false;
        }
    }
    const std::string &appId = *find(values, "authorization", "AppId");
    const bool digitsOnly =
        std::all_of(appId.begin(), appId.end(), [](unsigned char ch) { return ch >= '0' && ch <= '9'; });
    if (!digitsOnly || !parseInt64(appId, c.appId)) {
        error = path + ": AppId is not a decimal number";
        return false;
    }
    c.secretId = *find(values, "authorization", "SecretId");
    c.secretKey = *find(values, "authorization", "SecretKey");
    credentials = c;
    return true;
}

} // namespace murrowin
