#pragma once

#include <QStringList>

// A save writes its file to a temporary file beside it ("<name>.XXXXXX", see
// AtomicFile) and renames that over the file; a kill or a power cut in
// between leaves the temporary file behind (a full list's worth, each time).
// clear() removes such leftovers at start-up: only names that a save of one
// of the program's own files produces, in the folders where those files live
// (the lists, their backups and damaged copies, Plan.xml and the plan files
// in the data folder; settings.xml and the folder's write probe where the
// settings live). Nothing else is touched.
class SaveLeftovers
{
public:
    // Returns the paths removed; each is logged.
    static QStringList clear();
};
