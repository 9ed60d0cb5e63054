#include "core/SaveLeftovers.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "log/Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// QSaveFile and QTemporaryFile put six letters or digits after the name.
#define TEMP "[A-Za-z0-9]{6}"
// The copy kept of a file that could not be read (XmlFile::preserveDamaged).
#define DAMAGED "(?:\\.damaged-\\d{8}-\\d{6})?"

QStringList clearIn(const QString &dir, const QRegularExpression &pattern)
{
    QStringList removed;
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!pattern.match(entry.fileName()).hasMatch())
            continue;
        const QString path = entry.absoluteFilePath();
        if (QFile::remove(path)) {
            WLOG(LogWarning, "removed %s, left by a save that did not finish",
                 SystemCodec::toSystem(path).constData());
            removed << path;
        } else {
            WLOG(LogWarning, "cannot remove %s, left by a save that did not finish",
                 SystemCodec::toSystem(path).constData());
        }
    }
    return removed;
}

} // namespace

QStringList SaveLeftovers::clear()
{
    static const QRegularExpression data(
        QStringLiteral("^(?:(?:SimpleMode|price|timer)\\.xml\\.bak|(?:SimpleMode|price|timer|Plan|TimerDay|"
                       "DayStart)\\.xml" DAMAGED ")\\." TEMP "$"));
    // Every plan file is "<plan name>.xml".
    static const QRegularExpression plans(QStringLiteral("^.+\\.xml\\." TEMP "$"));
    // AppPaths probes the folder with a temporary file of its own.
    static const QRegularExpression settings(
        QStringLiteral("^(?:settings\\.xml" DAMAGED "\\." TEMP "|\\.ostrevan-write-probe-" TEMP ")$"));

    const QString dataDir = QDir(AppPaths::dataDir()).absolutePath();
    QStringList removed = clearIn(dataDir, data);
    removed += clearIn(dataDir + QStringLiteral("/Plan"), plans);
    removed += clearIn(QDir(AppPaths::configDir()).absolutePath(), settings);
    return removed;
}
