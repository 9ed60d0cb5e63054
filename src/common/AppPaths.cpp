#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
QMutex g_pathsLock;
QString g_programDir;
QString g_dataDir;
QString g_cacheDir;

QString withTrailingSlash(QString dir)
{
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

bool isWritableDir(const QString &dir)
{
    // QFileInfo::isWritable reads permission bits only; a real probe also
    // catches read-only mounts.
    QTemporaryFile probe(dir + "/.ostrevan-write-probe-XXXXXX");
    return probe.open();
}
} // namespace

QString AppPaths::programDir()
{
    QMutexLocker lock(&g_pathsLock);
    if (!g_programDir.isEmpty())
        return g_programDir;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString AppPaths::programFilePath()
{
    QString name = QCoreApplication::instance()
                       ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                       : QStringLiteral("ostrevan");
    if (name.isEmpty())
        name = QStringLiteral("ostrevan");
    return programDir() + '/' + name;
}

QString AppPaths::dataDir()
{
    QMutexLocker lock(&g_pathsLock);
    if (!g_dataDir.isEmpty())
        return g_dataDir;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Quorvane";
}

QString AppPaths::cacheDir()
{
    QMutexLocker lock(&g_pathsLock);
    if (!g_cacheDir.isEmpty())
        return withTrailingSlash(g_cacheDir);
    return QDir::tempPath() + "/Quorvane/";
}

QString AppPaths::configDir()
{
    const QString program = programDir();
    if (isWritableDir(program))
        return program;
    ensureDataDir();
    return dataDir();
}

QString AppPaths::settingsFilePath()
{
    return configDir() + "/settings.xml";
}

QString AppPaths::logFilePath()
{
    const QString file = QFileInfo(programFilePath()).fileName();
    return configDir() + '/' + file + ".log";
}

QString AppPaths::dataFile(const QString &name)
{
    return dataDir() + '/' + name;
}

void AppPaths::setProgramDir(const QString &dir)
{
    QMutexLocker lock(&g_pathsLock);
    g_programDir = dir;
}

void AppPaths::setDataDir(const QString &dir)
{
    QMutexLocker lock(&g_pathsLock);
    g_dataDir = dir;
}

void AppPaths::setCacheDir(const QString &dir)
{
    QMutexLocker lock(&g_pathsLock);
    g_cacheDir = dir;
}

bool AppPaths::ensureDataDir()
{
    return QDir().mkpath(dataDir());
}
