#include "settings/FileCopy.h"

#include "common/AtomicFile.h"

bool FileCopy::replace(const QString &source, const QString &target, QString *error)
{
    return AtomicFile::copy(source, target, error);
}
