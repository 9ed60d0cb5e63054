#include "settings/CleanCacheFiles.h"

#include "common/AppPaths.h"
#include "speech/CloudToolRegistry.h"
#include "speech/SpeechCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

int CleanCacheFiles()
{
    // Only the cloud tools this program started write into the cache; other
    // processes of the same name are none of our business.
    CloudToolRegistry::instance().terminateAll();
    SpeechCache::noteCleaning();
    QDir dir(AppPaths::cacheDir());
    if (!dir.exists())
        return 0;
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    for (const QFileInfo &file : files)
        QFile::remove(file.absoluteFilePath());
    return int(files.size());
}
