#include "support/TestLocations.h"

#include "common/AppPaths.h"
#include "log/Log.h"

#include <QDir>

TestLocations::TestLocations() : m_previousCwd(QDir::currentPath())
{
    QDir root(m_root.path());
    for (const char *sub : {"program", "data", "cache", "work"})
        root.mkpath(QString::fromLatin1(sub));
    AppPaths::setProgramDir(programDir());
    AppPaths::setDataDir(dataDir());
    AppPaths::setCacheDir(cacheDir());
    SetLogFilePath(logFile());
    QDir::setCurrent(workDir());
}

TestLocations::~TestLocations()
{
    QDir::setCurrent(m_previousCwd);
    AppPaths::setProgramDir(QString());
    AppPaths::setDataDir(QString());
    AppPaths::setCacheDir(QString());
    SetLogFilePath(QString());
}

QString TestLocations::programDir() const
{
    return m_root.path() + "/program";
}
QString TestLocations::dataDir() const
{
    return m_root.path() + "/data";
}
QString TestLocations::cacheDir() const
{
    return m_root.path() + "/cache/";
}
QString TestLocations::workDir() const
{
    return m_root.path() + "/work";
}
QString TestLocations::logFile() const
{
    return programDir() + "/ostrevan.log";
}
