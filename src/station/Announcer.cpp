#include "station/Announcer.h"

#include "common/SystemCodec.h"
#include "core/SpeechItem.h"
#include "log/Log.h"
#include "speech/Speake.h"

#include <QList>

Announcer::Announcer(Speake *speake, QObject *parent) : QObject(parent), m_speake(speake) {}

bool Announcer::announce(const QString &text, int repeat, const QString &source, const QString &origin)
{
    if (text.trimmed().isEmpty() || repeat < 1 || repeat > kMaxRepeat) {
        WLOG(LogWarning, "announcement from %s refused: %d repeats of %lld characters",
             sys(source).constData(), repeat, qint64(text.trimmed().size()));
        return false;
    }
    const int index = kIndexBase + m_next;
    m_next = (m_next + 1) % kIndexRange;
    QList<SpeechItem> items;
    for (int i = 0; i < repeat; ++i) {
        const bool last = i + 1 == repeat;
        // The lists' own form of a text, so a text they speak too shares its recording.
        items.append(SpeechItem{index, SpeechItem::Speak, text + QStringLiteral(", ."), last, 0, origin});
        if (!last)
            items.append(SpeechItem{index, SpeechItem::Pause, QString::number(kPauseMs), false, 0, {}});
    }
    WLOG(LogInfo, "announcement from %s, %d times", sys(source).constData(), repeat);
    m_pending.insert(index);
    emit lowerMusic();
    m_speake->insertItems(items);
    return true;
}

void Announcer::itemFinished(int index)
{
    if (!m_pending.remove(index) || !m_pending.isEmpty())
        return;
    emit restoreMusic();
}
