#include "speech/SpeechCache.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "common/WavHeader.h"
#include "log/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStorageInfo>

#include <atomic>
#include <limits>

namespace {
std::atomic<quint64> g_cleanings{0};

QMutex g_probeLock;
std::function<qint64(const QString &)> g_freeSpaceProbe;

// Slow speech takes about 0.4 s a character: 12800 bytes at 32000 bytes a second.
constexpr qint64 kBytesPerCharacter = 12800;
// Header and trailing silence.
constexpr qint64 kFixedBytes = 44 + 8000;

// The recordings of the cache, oldest first; other files (the export's lists
// and joins, files still being written) are not the cache's to delete.
QFileInfoList recordings(const QString &dir)
{
    static const QRegularExpression kName(QStringLiteral("^[0-9a-f]{32}\\.wav$"));
    QFileInfoList found;
    const QFileInfoList files =
        QDir(dir).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    for (const QFileInfo &file : files) {
        if (kName.match(file.fileName()).hasMatch())
            found << file;
    }
    return found;
}

bool sameFile(const QFileInfo &file, const QString &path)
{
    return !path.isEmpty() && file.absoluteFilePath() == QFileInfo(path).absoluteFilePath();
}
} // namespace

QString SpeechCache::fileName(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(SystemCodec::toSystem(text), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex()) + QStringLiteral(".wav");
}

QString SpeechCache::filePath(const QString &text)
{
    return AppPaths::cacheDir() + fileName(text);
}

QString SpeechCache::standInPath(const QString &recordingPath)
{
    QString path = recordingPath;
    if (path.endsWith(QLatin1String(".wav")))
        path.chop(4);
    return path + QStringLiteral(".local.wav");
}

bool SpeechCache::holdsAudio(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    if (info.isFile() && info.size() > WavHeader::kSize)
        return true;
    WLOG(LogWarning, "cached file holds no audio, removed: %s", SystemCodec::toSystem(path).constData());
    QFile::remove(path);
    return false;
}

int SpeechCache::prune(const QString &dir, int limit, int batch)
{
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                                        QDir::Time | QDir::Reversed); // oldest first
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

int SpeechCache::trim(const QString &dir, int maxFiles, qint64 maxBytes, const QString &keep)
{
    const QFileInfoList files = recordings(dir);
    qsizetype count = files.size();
    qint64 bytes = 0;
    for (const QFileInfo &file : files)
        bytes += file.size();
    int removed = 0;
    for (const QFileInfo &file : files) {
        if (count <= maxFiles && bytes <= maxBytes)
            break;
        if (sameFile(file, keep) || !QFile::remove(file.absoluteFilePath()))
            continue;
        --count;
        bytes -= file.size();
        ++removed;
    }
    if (removed > 0)
        WLOG(LogInfo, "speech cache trimmed: %d oldest recordings deleted, %d left (%lld bytes)", removed,
             int(count), bytes);
    return removed;
}

qint64 SpeechCache::expectedSize(const QString &text)
{
    return kFixedBytes + kBytesPerCharacter * text.size();
}

qint64 SpeechCache::freeBytes(const QString &dir)
{
    {
        QMutexLocker lock(&g_probeLock);
        if (g_freeSpaceProbe)
            return g_freeSpaceProbe(dir);
    }
    const QStorageInfo disk(dir);
    const qint64 free = disk.isValid() ? disk.bytesAvailable() : -1;
    // A disk that cannot tell is taken for roomy: nothing is deleted on a guess.
    return free < 0 ? std::numeric_limits<qint64>::max() : free;
}

void SpeechCache::setFreeSpaceProbe(std::function<qint64(const QString &)> probe)
{
    QMutexLocker lock(&g_probeLock);
    g_freeSpaceProbe = std::move(probe);
}

bool SpeechCache::makeRoom(const QString &dir, qint64 bytes, const QString &keep)
{
    if (freeBytes(dir) >= bytes)
        return true;
    int removed = 0;
    for (const QFileInfo &file : recordings(dir)) {
        if (sameFile(file, keep) || !QFile::remove(file.absoluteFilePath()))
            continue;
        ++removed;
        if (freeBytes(dir) >= bytes)
            break;
    }
    // Whether room was found or not is the caller's to report, once.
    WLOG(removed > 0 ? LogWarning : LogDebug,
         "the speech cache's disk was full: %d old recordings deleted, %lld bytes free, %lld needed", removed,
         freeBytes(dir), bytes);
    return freeBytes(dir) >= bytes;
}
