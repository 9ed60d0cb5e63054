#include "Signature.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>

namespace murrowin {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string signingString(const std::string &hostPort, const std::string &path,
                          const std::vector<Member> &members)
{
    std::vector<const Member *> sorted;
    sorted.reserve(members.size());
    for (const Member &m : members)
        sorted.push_back(&m);
    // std::string compares through char_traits<char>, i.e. as unsigned bytes.
    std::sort(sorted.begin(), sorted.end(),
              [](const Member *a, const Member *b) { return a->name < b->name; });

    std::string out = "POST" + hostPort + path + "?";
    bool first = true;
    for (const Member *m : sorted) {
        if (!first)
            out += "&";
        first = false;
        out += m->name;
        out += "=";
        out += percentDecode(valueText(*m));
    }
    return out;
}

std::string hmacSha1Base64(const std::string &key, const std::string &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest, &digestLength);
    std::string encoded(4 * ((digestLength + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(encoded.data()), digest,
                                  static_cast<int>(digestLength));
    encoded.resize(static_cast<std::size_t>(n));
    std::fill(std::begin(digest), std::end(digest), 0);
    return encoded;
}

} // namespace murrowin
