#include "modes/text/ExportConcat.h"

#include "modes/text/ExportCommands.h"
#include "core/ParseWaitTime.h"
#include "modes/text/WriteSleepWav.h"

#include <QDebug>
#include <QFileInfo>

QByteArray ExportConcat::line(const QString &fileName)
{
    return "file '" + fileName.toUtf8() + "'\r\n";
}

ExportConcat::Result ExportConcat::build(const QStringList &rowTexts, const QString &cacheDir)
{
    Result result;
    const QString interval = QStringLiteral("interval.wav");
    auto addInterval = [&] {
        // Kept for later exports; written once.
        if (!QFileInfo::exists(cacheDir + interval))
            WriteSleepWav(cacheDir + interval, kIntervalMs);
        result.list += line(interval);
    };

    for (int i = 0; i < rowTexts.size(); ++i) {
        const QString path = ExportCommands::cacheFileOf(rowTexts.at(i), cacheDir);
        if (!QFileInfo::exists(path)) {
            int ms = 0;
            if (!ParseWaitTime(rowTexts.at(i).trimmed(), &ms)) {
                result.missingItem = i + 1;
                return result;
            }
            qDebug("write sleep file, sleep = %d", ms);
            // A failure is logged there; the join then fails and says so.
            WriteSleepWav(path, ms);
        }
        addInterval();
        result.list += line(QFileInfo(path).fileName());
    }
    if (!rowTexts.isEmpty()) {
        for (int i = 0; i < kTrailingIntervals; ++i)
            addInterval();
    }
    return result;
}
