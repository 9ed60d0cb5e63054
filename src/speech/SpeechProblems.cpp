#include "speech/SpeechProblems.h"

#include "log/Log.h"

#include <QStringList>

namespace {
const char *nameOf(SpeechProblems::Cause cause)
{
    switch (cause) {
    case SpeechProblems::Cause::CacheFull:
        return "no room for the speech cache";
    case SpeechProblems::Cause::UnknownVoice:
        return "unknown voice";
    case SpeechProblems::Cause::ParamsRefused:
        return "engine parameters refused";
    case SpeechProblems::Cause::LocalEngine:
        return "local engine failing";
    case SpeechProblems::Cause::CloudTool:
        return "cloud tool failing";
    }
    return "?";
}
} // namespace

bool SpeechProblems::raise(Cause cause, const QString &notice, const QByteArray &logLine)
{
    const auto it = m_standing.find(cause);
    if (it != m_standing.end() && it->second == notice)
        return false;
    WLOG(LogError, "%s", logLine.constData());
    m_standing[cause] = notice;
    return true;
}

bool SpeechProblems::clear(Cause cause)
{
    if (!m_standing.erase(cause))
        return false;
    WLOG(LogInfo, "over: %s", nameOf(cause));
    return true;
}

QString SpeechProblems::notice() const
{
    QStringList lines;
    for (const auto &[cause, text] : m_standing)
        lines << text;
    return lines.join(u'\n');
}
