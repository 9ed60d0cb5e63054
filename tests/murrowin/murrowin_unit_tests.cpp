// Unit tests of murrowin's pieces that the end-to-end run cannot reach
// cheaply: number and escape forms, the HMAC, text decoding, endpoint and ini
// rules, and the attempt loop's handling of time and of its output file.
#include "Args.h"
#include "AttemptLoop.h"
#include "Config.h"
#include "Endpoint.h"
#include "RequestBody.h"
#include "Signature.h"
#include "SpeechText.h"
#include "Utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace murrowin;

namespace {

class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/murrowin-unit-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(m_path); }
    std::string file(const std::string &name) const { return (fs::path(m_path) / name).string(); }
    void write(const std::string &name, const std::string &content) const
    {
        std::ofstream(file(name), std::ios::binary) << content;
    }

private:
    std::string m_path;
};

} // namespace

TEST(Args, NumbersAreParsedStrictly)
{
    const std::vector<std::pair<std::string, bool>> integers = {
        {"10", true},
        {"+10", true},
        {"-3", true},
        {"007", true},
        {"+-3", false},
        {"--3", false},
        {"", false},
        {" 1", false},
        {"1 ", false},
        {"1e3", false},
        {"9223372036854775808", false},
    };
    for (const auto &[text, ok] : integers) {
        std::int64_t v = 0;
        EXPECT_EQ(parseInt64(text, v), ok) << text;
    }
    const std::vector<std::pair<std::string, bool>> doubles = {
        {"-0.9999", true}, {"+0.2001", true}, {"1e-5", true}, {"1", true}, {"inf", false},
        {"nan", false},    {"0x1p3", false},  {"1,5", false}, {"", false}, {"+-1", false},
    };
    for (const auto &[text, ok] : doubles) {
        double v = 0;
        EXPECT_EQ(parseFiniteDouble(text, v), ok) << text;
    }
    double v = 0;
    ASSERT_TRUE(parseFiniteDouble("-0.9999", v));
    EXPECT_EQ(v, -0.9999);
}

TEST(RequestBody, SpeedIsWrittenInItsShortestRoundTripForm)
{
    // Expected texts are Python's repr of the same double.
    const std::vector<std::pair<double, std::string>> cases = {
        {-0.9999, "-0.9999"},
        {0.0001, "0.0001"},
        {0.2001, "0.2001"},
        {1.0001, "1.0001"},
        {1.0, "1.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-05, "1e-05"},
        {1.5e-07, "1.5e-07"},
        {123.456, "123.456"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {-2.5e22, "-2.5e+22"},
        {6 * 0.2 - 0.9999, "0.20010000000000017"},
    };
    for (const auto &[value, text] : cases) {
        EXPECT_EQ(formatShortestDouble(value), text) << text;
        EXPECT_EQ(std::stod(formatShortestDouble(value)), value) << text;
    }
}

TEST(RequestBody, MembersInOrderWithEscapesAndExpiry)
{
    RequestParameters params;
    params.codec = "pcm";
    params.sessionId = "s\"1";
    Credentials credentials{1300000000, "AKID", "secret"};
    Args args{"out.wav", 101001, -0.9999, 10};
    const auto members = requestMembers(params, credentials, args, "价\n\x01😀", 1700000000);
    EXPECT_EQ(jsonBody(members),
              "{\"Action\": \"TextToStreamAudio\", \"AppId\": 1300000000, \"Codec\": \"pcm\", "
              "\"Expired\": 1700003600, \"ModelType\": 0, \"PrimaryLanguage\": 1, \"ProjectId\": 0, "
              "\"SampleRate\": 16000, \"SecretId\": \"AKID\", \"SessionId\": \"s\\\"1\", "
              "\"Timestamp\": 1700000000, \"VoiceType\": 101001, \"Volume\": 10, \"Speed\": -0.9999, "
              "\"Text\": \"\\u4ef7\\n\\u0001\\ud83d\\ude00\"}");
}

TEST(Signature, PercentEscapesAreDecoded)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"%41", "A"}, {"a%2Bb", "a+b"},     {"%e4%BD%a0", "你"}, {"%%41", "%A"},       {"100%", "100%"},
        {"%4", "%4"}, {"%zz%4g", "%zz%4g"}, {"+", "+"},          {"%41%42%43", "ABC"}, {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(percentDecode(in), out) << in;
}

TEST(Signature, SigningStringSortsKeysAndUsesRawValues)
{
    const std::vector<Member> members = {
        {"Text", std::string("a%41 b")}, {"Volume", std::int64_t(10)},        {"Speed", -0.9999},
        {"AppId", std::int64_t(1)},      {"VoiceType", std::int64_t(101001)},
    };
    EXPECT_EQ(signingString("127.0.0.1:8080", "/stream", members),
              "POST127.0.0.1:8080/stream?AppId=1&Speed=-0.9999&Text=aA b&VoiceType=101001&Volume=10");
}

TEST(Signature, HmacSha1KnownAnswers)
{
    // RFC 2202 test cases 1 and 2, Base64-encoded.
    EXPECT_EQ(hmacSha1Base64(std::string(20, '\x0b'), "Hi There"), "thcxhlUFcmTii8C2+zeMjvFGvgA=");
    EXPECT_EQ(hmacSha1Base64("Jefe", "what do ya want for nothing?"), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
}

TEST(SpeechText, DecodingCuttingAndLineEnds)
{
    const std::string emoji = "😀";
    std::string manyEmoji;
    for (int i = 0; i < 600; ++i)
        manyEmoji += emoji;
    std::string expected500;
    for (int i = 0; i < 500; ++i)
        expected500 += emoji;
    const std::string fffd = "\xEF\xBF\xBD";

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xEF\xBB\xBF"
         "欢迎",
         "欢迎"},                                        // byte-order mark dropped
        {"a\r\nb\rc\n", "a\nb\rc\n"},                    // only CR LF pairs fold
        {manyEmoji, expected500},                        // characters, not bytes or UTF-16 units
        {"\xC0\x80", fffd + fffd},                       // overlong
        {"\xED\xA0\x80", fffd + fffd + fffd},            // encoded surrogate
        {"x\xE4\xBD", "x" + fffd + fffd},                // cut at the end
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}, // beyond U+10FFFF
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(speechTextFromBytes(in), out);

    // 499 characters and then a CR LF: the pair counts as the 500th character.
    const std::string text = std::string(499, 'a') + "\r\nzz";
    EXPECT_EQ(speechTextFromBytes(text), std::string(499, 'a') + "\n");
}

TEST(Endpoint, HttpsAnywhereHttpOnlyOnLoopback)
{
    struct Case
    {
        std::string url;
        bool ok;
        std::string hostPort;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"https://tts.cloud.tencent.com/stream", true, "tts.cloud.tencent.com", "/stream"},
        {"https://tts.example.com:8443/v2/stream", true, "tts.example.com:8443", "/v2/stream"},
        {"https://tts.example.com", true, "tts.example.com", "/"},
        {"http://127.0.0.1:5000/stream", true, "127.0.0.1:5000", "/stream"},
        {"http://127.8.9.10/stream", true, "127.8.9.10", "/stream"},
        {"http://localhost:5000/stream", true, "localhost:5000", "/stream"},
        {"http://[::1]:5000/stream", true, "[::1]:5000", "/stream"},
        {"http://tts.cloud.tencent.com/stream", false, "", ""},
        {"http://10.0.0.1/stream", false, "", ""},
        {"http://127.0.0.1.example.com/stream", false, "", ""},
        {"http://128.0.0.1/stream", false, "", ""},
        {"ftp://127.0.0.1/stream", false, "", ""},
        {"tts.cloud.tencent.com/stream", false, "", ""},
    };
    for (const Case &c : cases) {
        Endpoint e;
        std::string error;
        ASSERT_EQ(parseEndpoint(c.url, e, error), c.ok) << c.url << ": " << error;
        if (c.ok) {
            EXPECT_EQ(e.hostPort, c.hostPort) << c.url;
            EXPECT_EQ(e.path, c.path) << c.url;
            EXPECT_EQ(e.url, c.url);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(Config, EndpointDefaultsAndTimeoutBounds)
{
    TempDir dir;
    const std::string parameters =
        "[Parameter]\ntext=示例\nAction=TextToStreamAudio\nCodec=pcm\nExpired=0\nModelType=-1\n"
        "PrimaryLanguage=1\nProjectId=+7\nSampleRate=16000\nSessionId=abc\nSpeed=0\nVoiceType=0\nVolume=5\n";
    dir.write("p.ini", parameters);
    RequestParameters p;
    std::string error;
    ASSERT_TRUE(loadRequestParameters(dir.file("p.ini"), p, error)) << error;
    EXPECT_EQ(p.endpointUrl, "https://tts.cloud.tencent.com/stream");
    EXPECT_EQ(p.timeoutMs, 11000); // leaves the process well inside the worker's 12 s
    EXPECT_EQ(p.modelType, -1);
    EXPECT_EQ(p.projectId, 7);
    EXPECT_EQ(p.text, "示例"); // names match without regard to case

    const std::vector<std::pair<std::string, bool>> timeouts = {
        {"99", false}, {"100", true}, {"11000", true}, {"11001", false}, {"1.5", false}, {"", false}};
    for (const auto &[value, ok] : timeouts) {
        dir.write("p.ini", parameters + "[endpoint]\nTimeoutMs=" + value + "\n");
        RequestParameters q;
        EXPECT_EQ(loadRequestParameters(dir.file("p.ini"), q, error), ok) << value;
        if (ok) {
            EXPECT_EQ(std::to_string(q.timeoutMs), value);
        }
    }
}

TEST(Config, CredentialErrorsNeverQuoteTheSecret)
{
    TempDir dir;
    dir.write("a.ini", "[authorization]\nAppId=13x\nSecretId=AKID\nSecretKey=TopSecretValue\n");
    Credentials c;
    std::string error;
    EXPECT_FALSE(loadCredentials(dir.file("a.ini"), c, error));
    EXPECT_EQ(error.find("TopSecretValue"), std::string::npos);
    EXPECT_EQ(error.find("13x"), std::string::npos);

    dir.write("a.ini", "[authorization]\nAppId=1300000000\nSecretId=AKID\nSecretKey=\n");
    EXPECT_FALSE(loadCredentials(dir.file("a.ini"), c, error));
    EXPECT_NE(error.find("SecretKey"), std::string::npos);
}

namespace {

// Answers each post from a script and moves a fake clock on.
class ScriptedTransport : public Transport
{
public:
    struct Answer
    {
        TransportResult::Kind kind;
        std::vector<std::string> pieces;
        std::int64_t takesMs = 0;
        long status = 200;
    };
    std::vector<Answer> answers;
    std::vector<long> timeouts;
    std::int64_t now = 0;

    TransportResult post(const HttpRequest &, long timeoutMs, ResponseSink &sink) override
    {
        timeouts.push_back(timeoutMs);
        const Answer a = answers.at(std::min(timeouts.size(), answers.size()) - 1);
        now += a.takesMs;
        TransportResult r;
        r.status = a.status;
        for (const std::string &piece : a.pieces) {
            if (!sink.onBody(a.status, piece.data(), piece.size())) {
                r.kind = TransportResult::StoppedBySink;
                return r;
            }
        }
        r.kind = a.kind;
        if (a.kind == TransportResult::Failed)
            r.error = "Operation timed out";
        return r;
    }
};

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(AttemptLoop, EachAttemptGetsWhatIsLeftOfTheTimeLimit)
{
    TempDir dir;
    ScriptedTransport t;
    const auto error = ScriptedTransport::Answer{TransportResult::Completed, {"{\"Error\": 1}"}, 3000};
    t.answers = {error, error, {TransportResult::Completed, {"abcd"}, 100}};
    const auto out = runAttempts(
        t, {}, dir.file("o.wav"), [&] { return t.now; }, 11000);
    EXPECT_EQ(out.kind, AttemptOutcome::Audio);
    EXPECT_EQ(t.timeouts, (std::vector<long>{11000, 8000, 5000}));
    EXPECT_EQ(readAll(dir.file("o.wav")).substr(44), "abcd");
}

TEST(AttemptLoop, RunningOutOfTimeAfterErrorAnswersLeavesNoFile)
{
    TempDir dir;
    ScriptedTransport t;
    t.answers = {{TransportResult::Completed, {"{\"Error\": 1}"}, 6000}};
    const auto out = runAttempts(
        t, {}, dir.file("o.wav"), [&] { return t.now; }, 11000);
    EXPECT_EQ(out.kind, AttemptOutcome::OutOfTime);
    EXPECT_EQ(out.attempts, 2);
    EXPECT_FALSE(fs::exists(dir.file("o.wav")));
}

TEST(AttemptLoop, FirstPieceIsGatheredFromSmallDeliveries)
{
    // The first 1000 bytes decide, however the network slices them.
    struct Case
    {
        std::string name;
        std::vector<std::string> pieces;
        bool audio;
    };
    std::vector<std::string> bytewise;
    const std::string errorAt990 = std::string(990, 'x') + "Error" + std::string(100, 'y');
    for (char c : errorAt990)
        bytewise.emplace_back(1, c);
    const std::string errorAt996 = std::string(996, 'x') + "Error";
    const std::vector<Case> cases = {
        {"error byte by byte", bytewise, false},
        {"error straddling the piece end", {errorAt996}, true},
        {"error in a later piece", {std::string(1000, 'x'), "Error"}, true},
    };
    for (const Case &c : cases) {
        TempDir dir;
        ScriptedTransport t;
        t.answers = {{TransportResult::Completed, c.pieces}};
        const auto out = runAttempts(
            t, {}, dir.file("o.wav"), [&] { return t.now; }, 11000);
        EXPECT_EQ(out.kind == AttemptOutcome::Audio, c.audio) << c.name;
        if (c.audio) {
            std::string all;
            for (const auto &p : c.pieces)
                all += p;
            EXPECT_EQ(readAll(dir.file("o.wav")).substr(44), all) << c.name;
        } else {
            EXPECT_EQ(t.timeouts.size(), 4u) << c.name;
            EXPECT_EQ(readAll(dir.file("o.wav")).size(), 44u) << c.name;
        }
    }
}

TEST(AttemptLoop, UnwritableOutputIsNotRetried)
{
    TempDir dir;
    ScriptedTransport t;
    t.answers = {{TransportResult::Completed, {"audio"}}};
    const auto out = runAttempts(
        t, {}, dir.file("missing/o.wav"), [&] { return t.now; }, 11000);
    EXPECT_EQ(out.kind, AttemptOutcome::OutputFailure);
    EXPECT_EQ(t.timeouts.size(), 1u);
    EXPECT_NE(out.detail.find("missing/o.wav"), std::string::npos);
}
