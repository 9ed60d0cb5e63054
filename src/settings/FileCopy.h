#pragma once

#include <QString>

// Copies a whole file over another one. The target is replaced only once the
// new content is complete, so a failed copy (missing source, no rights, a full
// disk) leaves the old target exactly as it was.
class FileCopy
{
public:
    static bool replace(const QString &source, const QString &target, QString *error = nullptr);
};
