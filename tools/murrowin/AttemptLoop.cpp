#include "AttemptLoop.h"

#include "WavWriter.h"

#include <algorithm>

namespace murrowin {

namespace {

// Reads one answer: gathers the first piece, judges it, then streams audio.
class AnswerReader : public ResponseSink
{
public:
    explicit AnswerReader(const std::string &outputPath) : m_outputPath(outputPath) {}

    bool onBody(long status, const char *data, std::size_t size) override
    {
        if (!m_decided) {
            const std::size_t take = std::min(size, kFirstPieceBytes - m_firstPiece.size());
            m_firstPiece.append(data, take);
            data += take;
            size -= take;
            if (m_firstPiece.size() < kFirstPieceBytes)
                return true;
            if (!decide(status))
                return false;
        }
        if (size > 0 && !m_writer.append(data, size, m_outputError))
            return false;
        return true;
    }

    // The whole answer arrived; an answer shorter than one piece is judged now.
    bool complete(long status)
    {
        if (!m_decided && !decide(status))
            return false;
        return m_isError || m_writer.finish(m_outputError);
    }

    // Judges the first piece; false when reading should stop.
    bool decide(long status)
    {
        m_decided = true;
        m_isError = status < 200 || status > 299 || m_firstPiece.find("Error") != std::string::npos;
        if (m_isError)
            return false;
        return m_writer.open(m_outputPath, m_outputError) &&
               m_writer.append(m_firstPiece.data(), m_firstPiece.size(), m_outputError);
    }

    void discardOutput() { m_writer.discard(); }

    bool isErrorAnswer() const { return m_decided && m_isError; }
    const std::string &outputError() const { return m_outputError; }
    const std::string &firstPiece() const { return m_firstPiece; }
    std::uint64_t audioBytes() const { return m_writer.dataBytes(); }

private:
    std::string m_outputPath;
    WavWriter m_writer;
    std::string m_firstPiece;
    std::string m_outputError;
    bool m_decided = false;
    bool m_isError = false;
};

std::string printableExcerpt(const std::string &piece)
{
    std::string out;
    for (char c : piece.substr(0, 200))
        out.push_back(c >= 0x20 && c < 0x7F ? c : '.');
    return out;
}

} // namespace

AttemptOutcome runAttempts(Transport &transport, const HttpRequest &request, const std::string &outputPath,
                           const std::function<std::int64_t()> &nowMs, std::int64_t deadlineMs)
{
    AttemptOutcome outcome;
    std::string lastErrorPiece;
    while (outcome.attempts < kMaxAttempts) {
        const std::int64_t remaining = deadlineMs - nowMs();
        if (remaining <= 0) {
            outcome.kind = AttemptOutcome::OutOfTime;
            outcome.detail = printableExcerpt(lastErrorPiece);
            return outcome;
        }
        ++outcome.attempts;
        AnswerReader reader(outputPath);
        const TransportResult result = transport.post(request, static_cast<long>(remaining), reader);

        if (result.kind == TransportResult::Completed && reader.complete(result.status)) {
            outcome.kind = AttemptOutcome::Audio;
            outcome.audioBytes = reader.audioBytes();
            return outcome;
        }
        if (!reader.outputError().empty()) {
            reader.discardOutput();
            outcome.kind = AttemptOutcome::OutputFailure;
            outcome.detail = reader.outputError();
            return outcome;
        }
        if (!reader.isErrorAnswer()) {
            // No answer, or audio that broke off: a cut announcement must not
            // land in the speech cache for good, so the partial file goes.
            reader.discardOutput();
            outcome.kind = AttemptOutcome::TransportFailure;
            outcome.detail = result.error.empty() ? "the transfer failed" : result.error;
            return outcome;
        }
        lastErrorPiece = reader.firstPiece();
    }

    // Every attempt was answered with an error: leave a valid, silent WAV file.
    outcome.kind = AttemptOutcome::ErrorAnswers;
    outcome.detail = printableExcerpt(lastErrorPiece);
    WavWriter writer;
    std::string error;
    if (!writer.open(outputPath, error) || !writer.finish(error)) {
        writer.discard();
        outcome.kind = AttemptOutcome::OutputFailure;
        outcome.detail = error;
    }
    return outcome;
}

} // namespace murrowin
