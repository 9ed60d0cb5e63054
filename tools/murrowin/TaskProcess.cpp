#include "TaskProcess.h"

#include "AttemptLoop.h"
#include "Config.h"
#include "Endpoint.h"
#include "RequestBody.h"
#include "Signature.h"
#include "SpeechText.h"

namespace murrowin {

namespace {

// One line, and nothing secret in it even if an answer echoed our headers.
void report(std::ostream &err, std::string message, const std::vector<std::string> &secrets = {})
{
    for (const std::string &secret : secrets) {
        if (secret.empty())
            continue;
        for (std::size_t at = message.find(secret); at != std::string::npos;
             at = message.find(secret, at + 3))
            message.replace(at, secret.size(), "***");
    }
    for (char &c : message)
        if (c == '\n' || c == '\r')
            c = ' ';
    err << "murrowin: " << message << '\n';
    err.flush();
}

} // namespace

int task_process(const Args &args, const Environment &env, std::ostream &err)
{
    std::string error;
    RequestParameters params;
    if (!loadRequestParameters(env.parametersPath, params, error)) {
        report(err, error);
        return ExitInput;
    }
    Endpoint endpoint;
    if (!parseEndpoint(params.endpointUrl, endpoint, error)) {
        report(err, env.parametersPath + ": " + error);
        return ExitInput;
    }
    Credentials credentials;
    if (!loadCredentials(env.credentialsPath, credentials, error)) {
        report(err, error);
        return ExitInput;
    }
    std::string text;
    if (!readSpeechText(env.textPath, text, error)) {
        report(err, error);
        return ExitInput;
    }

    const std::vector<Member> members = requestMembers(params, credentials, args, text, env.unixTime());
    const std::string signature =
        hmacSha1Base64(credentials.secretKey, signingString(endpoint.hostPort, endpoint.path, members));

    HttpRequest request;
    request.url = endpoint.url;
    request.headers = {"Content-Type: application/json", "Authorization: " + signature};
    request.body = jsonBody(members);

    const AttemptOutcome outcome =
        runAttempts(*env.transport, request, args.outputPath, env.steadyMs, env.startMs + params.timeoutMs);
    const std::vector<std::string> secrets = {credentials.secretKey, signature};
    switch (outcome.kind) {
    case AttemptOutcome::Audio:
        return ExitOk;
    case AttemptOutcome::ErrorAnswers:
        report(err,
               "the service answered with an error " + std::to_string(outcome.attempts) +
                   " times; wrote a WAV file without audio. Last answer: " + outcome.detail,
               secrets);
        return ExitErrorAnswers;
    case AttemptOutcome::TransportFailure:
        report(err, "request failed: " + outcome.detail, secrets);
        return ExitTransport;
    case AttemptOutcome::OutOfTime:
        report(err,
               "out of time after " + std::to_string(outcome.attempts) +
                   " error answers. Last answer: " + outcome.detail,
               secrets);
        return ExitTransport;
    case AttemptOutcome::OutputFailure:
        report(err, outcome.detail, secrets);
        return ExitOutput;
    }
    return ExitTransport;
}

int runTool(const std::vector<std::string> &arguments, const Environment &env, std::ostream &err)
{
    Args args;
    std::string error;
    if (!parseArgs(arguments, args, error)) {
        report(err, error);
        return ExitUsage;
    }
    return task_process(args, env, err);
}

} // namespace murrowin
