#include "speech/SpeechCache.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "common/WavHeader.h"
#include "log/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {
std::atomic<quint64> g_cleanings{0};
}  // namespace

QString SpeechCache::fileName(const QString &text)
{
    const QByteArray digest =
        QCryptographicHash::hash(SystemCodec::toSystem(text), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex()) + QStringLiteral(".wav");
}

QString SpeechCache::filePath(const QString &text)
{
    return AppPaths::cacheDir() + fileName(text);
}

bool SpeechCache::holdsAudio(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    if (info.isFile() && info.size() > WavHeader::kSize)
        return true;
    WLOG(LogWarning, "cached file holds no audio, removed: %s",
         SystemCodec::toSystem(path).constData());
    QFile::remove(path);
    return false;
}

int SpeechCache::prune(const QString &dir, int limit, int batch)
{
    const QFileInfoList files =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                QDir::Time | QDir::Reversed);  // oldest first
    if (files.size() <= limit)
        return 0;
    int removed = 0;
    for (int i = 0; i < batch && i < files.size(); ++i) {
        if (QFile::remove(files[i].absoluteFilePath()))
            ++removed;
    }
    return removed;
}

quint64 SpeechCache::cleanings()
{
    return g_cleanings.load();
}

void SpeechCache::noteCleaning()
{
    ++g_cleanings;
}
