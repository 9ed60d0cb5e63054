#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// DayStart.xml in the data folder: the day whose plans were last applied,
// and when, so that a day's plans are applied once (at its first start or at
// midnight) and not again at every start, which would undo the operator's
// edits of the day. A restore marks itself here: the restart that follows
// keeps the restored lists. A file of its own: Calendar.xml is backed up and
// restored, this is not.
//
//   <DayStart applied="2025-06-06" at="07:55:10" restored="false"/>
class DayStartFile
{
public:
    struct State
    {
        QDate applied; // invalid: never
        QTime at;
        bool restored = false;
    };

    static QString filePath();
    // A missing or unreadable file gives an empty state.
    static State load(const QString &path = filePath());
    // Replaces the file atomically; logs and returns false on failure.
    static bool save(const State &state, const QString &path = filePath());
    // A restore has just written the data files: the next day start keeps them.
    static bool markRestored(const QString &path = filePath());
};
