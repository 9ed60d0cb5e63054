#pragma once

#include <QByteArray>
#include <QString>

#include <map>

// What keeps the shop from hearing its announcements, kept so the operator
// learns of it without a box that would stop the day: each cause is logged as
// an error when it appears (not again for every item it spoils) and its notice
// stays on show until the cause is gone. Used by the speech worker's thread only.
class SpeechProblems
{
public:
    // In the order their notices are shown.
    enum class Cause {
        CacheFull,     // no room on the cache's disk for a new recording
        UnknownVoice,  // settings.xml names a voice the program does not have
        ParamsRefused, // the local engine refuses its parameters (param.txt)
        LocalEngine,   // the local engine fails otherwise
        CloudTool,     // the cloud tool brings no recording
    };

    // `cause` stands, shown to the operator as `notice`. Logs `logLine` as an
    // error when the cause is new or its notice changed. True when the notice
    // text (see notice()) changed.
    bool raise(Cause cause, const QString &notice, const QByteArray &logLine);
    // `cause` is gone (logged once). True when the notice text changed.
    bool clear(Cause cause);
    bool stands(Cause cause) const { return m_standing.count(cause) != 0; }

    // The notices of the causes standing, one a line; empty when all is well.
    QString notice() const;

private:
    std::map<Cause, QString> m_standing;
};
