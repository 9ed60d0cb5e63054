#include "modes/text/ExportConcat.h"

#include "core/ParseWaitTime.h"
#include "modes/text/ExportCommands.h"
#include "modes/text/WriteSleepWav.h"

#include <QDebug>
#include <QFileInfo>

QByteArray ExportConcat::line(const QString &fileName)
{
    return "file '" + fileName.toUtf8() + "'\r\n";
}

ExportConcat::Result ExportConcat::plan(const QStringList &rowTexts, const QString &cacheDir)
{
    Result result;
    const auto planSilence = [&](const QString &path, int ms) {
        // Kept for later exports; written once.
        if (QFileInfo::exists(path))
            return;
        for (const SilenceFile &planned : std::as_const(result.silences)) {
            if (planned.path == path)
                return;
        }
        result.silences.append({path, ms});
    };
    const QString interval = QStringLiteral("interval.wav");
    auto addInterval = [&] {
        planSilence(cacheDir + interval, kIntervalMs);
        result.list += line(interval);
    };

    for (int i = 0; i < rowTexts.size(); ++i) {
        const QString path = ExportCommands::cacheFileOf(rowTexts.at(i), cacheDir);
        if (!QFileInfo::exists(path)) {
            int ms = 0;
            if (!ParseWaitTime(rowTexts.at(i).trimmed(), &ms)) {
                result.missingItem = i + 1;
                result.silences.clear();
                return result;
            }
            qDebug("sleep file to write, sleep = %d", ms);
            planSilence(path, ms);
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

ExportConcat::Result ExportConcat::build(const QStringList &rowTexts, const QString &cacheDir)
{
    Result result = plan(rowTexts, cacheDir);
    // A failure is logged there; the join then fails and says so.
    for (const SilenceFile &silence : std::as_const(result.silences))
        WriteSleepWav(silence.path, silence.ms);
    result.silences.clear();
    return result;
}
