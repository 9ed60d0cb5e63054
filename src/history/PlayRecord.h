#pragma once

#include <QDateTime>
#include <QString>

// One announcement as the speech worker finished it: what the day's history
// file keeps and the 播放记录 dialog shows.
struct PlayRecord
{
    // StandIn: heard in full, but from the local voice standing in for a
    // failing cloud voice.
    enum class Result { Done, Cut, Failed, StandIn };

    QDateTime start;
    qint64 durationMs = 0;
    QString tab; // 文字 / 报价 / 定时 / 插播
    QString text;
    QString voice; // the voice code the text was spoken in (older files: its name); empty for a pause
    Result result = Result::Done;
    QString reason; // why it failed or was cut; empty when done

    // 完成 / 中断 / 失败 / 代播, as the file and the dialog show it.
    static QString resultName(Result result);
    // The inverse; false for a name that is none of them.
    static bool resultFromName(const QString &name, Result *result);

    // The voice as people know it ("小燕（普通话女声）") for a code of the
    // voice table; anything else (a name already, an unknown code) as it is.
    static QString voiceName(const QString &voice);
    // The inverse: the code of a voice named as voiceName() gives it; a code
    // or an unknown name as it is.
    static QString voiceCode(const QString &voice);

    // The tab an item index belongs to; indexes outside the three modes'
    // ranges are announcements put in between (插播).
    static QString tabOfIndex(int index);

    bool operator==(const PlayRecord &other) const = default;
};
