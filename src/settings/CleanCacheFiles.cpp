#include "settings/CleanCacheFiles.h"

#include "common/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

int CleanCacheFiles()
{
    QDir dir(AppPaths::cacheDir());
    if (!dir.exists())
        return 0;
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    for (const QFileInfo &file : files)
        QFile::remove(file.absoluteFilePath());
    return int(files.size());
}
