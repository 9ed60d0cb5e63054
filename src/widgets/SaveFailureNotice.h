#pragma once

#include <QString>

// Tells the operator when a list could not be saved (a full disk, no rights):
// once, and again only after a save of that list has worked in between, so
// that saves failing at every edit do not pile up notices. The notice does
// not wait: the announcements go on behind it.
class SaveFailureNotice
{
public:
    explicit SaveFailureNotice(const QString &fileName);

    // The outcome of each save of the list.
    void saved(bool ok);
    // The last save failed.
    bool failing() const { return m_failing; }
    // While the program closes nobody is there to read a notice.
    void setQuiet(bool quiet) { m_quiet = quiet; }

private:
    QString m_fileName;
    bool m_failing = false;
    bool m_quiet = false;
};
