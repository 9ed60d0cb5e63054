#pragma once

#include <QList>
#include <QString>

// Plans: named copies of a mode's data file in the folder "Plan" of the data
// dir, listed in Plan.xml (root "Plans", one "plan" element with "name" and
// "type" per plan). A plan is known by its name alone; its file is
// "Plan/<name>.xml" whatever the type.
class PlanStore
{
public:
    struct Entry
    {
        QString name;
        QString type; // "文字模式", "报价模式" or "定时模式"
        bool operator==(const Entry &other) const = default;
    };

    static QString listFile();
    static QString planDir();
    static QString planFile(const QString &name);

    // The mode's own data file for a type string; empty for an unknown type.
    static QString modeFile(const QString &type);
    // The Mode as a number (the main window's tab index); -1 for an unknown type.
    static int reloadType(const QString &type);

    // A plan name must stay a file name inside the plan folder.
    static bool isValidName(const QString &name);
    // The plan file of `name` is there and a mode can load it (well-formed,
    // with a root element).
    static bool isLoadable(const QString &name);

    // Plan.xml in document order; missing attributes give empty texts. A
    // missing or broken file is logged and gives an empty list.
    static QList<Entry> load();
    // Replaces Plan.xml atomically; logs and returns false on failure.
    static bool save(const QList<Entry> &plans);

    // Copies the mode file of `type` to the plan file of `name`, replacing an
    // existing plan file only once the copy is complete. An invalid name fails
    // like a copy that could not be made. Logs failures.
    static bool saveModeAs(const QString &type, const QString &name);
    // Removes the plan file of `name`; a failure or an invalid name is ignored.
    static void removePlanFile(const QString &name);
};
