#pragma once

#include "modes/text/WriteSleepWav.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The list ffmpeg joins for a several-row export: a second of silence
// ("interval.wav") before every row, the row's cached WAV, and five more
// seconds of silence at the end. A pause row whose silence file is missing
// gets it written in its cache place; a text row that was never played stops
// the list.
class ExportConcat
{
public:
    static constexpr int kIntervalMs = 1000;
    static constexpr int kTrailingIntervals = 5;

    struct Result
    {
        // 1-based position of the first text row without a cached WAV; 0 when
        // every row has its file.
        int missingItem = 0;
        // One "file '<name>'" line per entry, CR LF ended, names relative to
        // the cache dir.
        QByteArray list;
        // The silence files the list names that are not there yet, each once.
        QList<SilenceFile> silences;
    };

    // Walks `rowTexts` in order and writes nothing: the silences still to be
    // written into `cacheDir` (ending in "/") are listed in the result.
    static Result plan(const QStringList &rowTexts, const QString &cacheDir);
    // plan(), with the silences written on the spot.
    static Result build(const QStringList &rowTexts, const QString &cacheDir);

    static QByteArray line(const QString &fileName);
};
