#pragma once

#include <QDateTime>
#include <QString>

// One announcement as the speech worker finished it: what the day's history
// file keeps and the 播放记录 dialog shows.
struct PlayRecord
{
    enum class Result { Done, Cut, Failed };

    QDateTime start;
    qint64 durationMs = 0;
    QString tab; // 文字 / 报价 / 定时 / 插播
    QString text;
    QString voice; // the voice code the text was spoken in; empty for a pause
    Result result = Result::Done;
    QString reason; // why it failed or was cut; empty when done

    // 完成 / 中断 / 失败, as the file and the dialog show it.
    static QString resultName(Result result);
    // The inverse; false for a name that is none of the three.
    static bool resultFromName(const QString &name, Result *result);

    // The tab an item index belongs to; indexes outside the three modes'
    // ranges are announcements put in between (插播).
    static QString tabOfIndex(int index);

    bool operator==(const PlayRecord &other) const = default;
};
