#include "settings/DataBackup.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "core/Mode.h"
#include "log/Log.h"
#include "settings/FileCopy.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// The log names the page slots that run this work.
#define BACKUP_LOG(level, function, format, ...)                                                             \
    WriteLog((level), "[%s(%d):%s() ] " format, LogFileName(__FILE__), __LINE__,                             \
             function __VA_OPT__(, ) __VA_ARGS__)

namespace {
bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}
} // namespace

QList<DataBackup::Pair> DataBackup::pairs()
{
    const QString dir = QDir(AppPaths::dataDir()).absolutePath();
    QList<Pair> list;
    // Price first: the order the backup has always copied in.
    for (Mode mode : {Mode::Price, Mode::Text, Mode::Timer}) {
        const QString data = dir + '/' + Modes::fileName(mode);
        list.append({data, data + ".bak"});
    }
    return list;
}

QList<DataBackup::Pair> DataBackup::optionalPairs()
{
    const QString dir = QDir(AppPaths::dataDir()).absolutePath();
    QList<Pair> list;
    for (const char *name : {"Calendar.xml", "Holidays.xml"}) {
        const QString data = dir + '/' + QLatin1String(name);
        list.append({data, data + ".bak"});
    }
    return list;
}

bool DataBackup::anyBackupExists()
{
    for (const Pair &p : pairs()) {
        if (isFile(p.backupFile))
            return true;
    }
    return false;
}

bool DataBackup::allBackupsExist()
{
    for (const Pair &p : pairs()) {
        if (!isFile(p.backupFile))
            return false;
    }
    return true;
}

namespace {
// Copies one file of the set, into the backup or back from it; a failure is
// logged and names the data file it concerns.
bool copyOne(const DataBackup::Pair &p, bool intoBackup, QString *failedDataFile)
{
    QString error;
    const bool copied = intoBackup ? FileCopy::replace(p.dataFile, p.backupFile, &error)
                                   : FileCopy::replace(p.backupFile, p.dataFile, &error);
    if (copied)
        return true;
    BACKUP_LOG(LogError, intoBackup ? "Settings::Backup" : "Settings::Restore", "%s data file(%s) failed: %s",
               intoBackup ? "backup" : "restore", SystemCodec::toSystem(p.dataFile).constData(),
               SystemCodec::toSystem(error).constData());
    if (failedDataFile)
        *failedDataFile = p.dataFile;
    return false;
}
} // namespace

bool DataBackup::backup(QString *failedDataFile)
{
    const QList<Pair> list = pairs();
    qDebug("file dir = %s", SystemCodec::toSystem(list.first().dataFile).constData());
    for (const Pair &p : list) {
        if (!copyOne(p, true, failedDataFile))
            return false;
    }
    for (const Pair &p : optionalPairs()) {
        if (!isFile(p.dataFile)) {
            // A backup of the mode files alone must not restore an older calendar.
            QFile::remove(p.backupFile);
            continue;
        }
        if (!copyOne(p, true, failedDataFile))
            return false;
    }
    return true;
}

bool DataBackup::restore(QString *failedDataFile)
{
    QList<Pair> list = pairs();
    // The optional files take part only when the backup has them.
    for (const Pair &p : optionalPairs()) {
        if (isFile(p.backupFile))
            list << p;
    }
    for (const Pair &p : list) {
        if (!copyOne(p, false, failedDataFile))
            return false;
        BACKUP_LOG(LogInfo, "Settings::Restore", "restore data file from [%s] to [%s]",
                   SystemCodec::toSystem(p.backupFile).constData(),
                   SystemCodec::toSystem(p.dataFile).constData());
    }
    return true;
}
