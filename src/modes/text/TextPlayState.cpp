#include "modes/text/TextPlayState.h"

#include "core/SpeechItem.h"

#include "core/ParseWaitTime.h"

TextPlayState::PlayStep TextPlayState::play(bool listEmpty)
{
    if (listEmpty)
        return PlayStep::ListEmpty;
    if (m_state == PlayState::Playing)
        return PlayStep::AlreadyPlaying;
    if (!m_ready) {
        m_state = PlayState::Playing;
        return PlayStep::Resume;
    }
    return PlayStep::QueueRow;
}

void TextPlayState::queued(int id)
{
    m_state = PlayState::Playing;
    m_ready = false;
    m_pendingId = id;
}

bool TextPlayState::pause()
{
    if (m_state != PlayState::Playing)
        return false;
    m_state = PlayState::Paused;
    return true;
}

TextPlayState::Report TextPlayState::finished(int index, bool loop)
{
    if (m_ready || index != m_pendingId)
        return Report::Ignored;
    m_ready = true;
    if (!loop) {
        m_state = PlayState::Stopped;
        return Report::Stop;
    }
    if (m_state == PlayState::Paused)
        return Report::StayPaused;
    m_state = PlayState::Stopped;
    return Report::Continue;
}

int TextPlayState::nextRow(int finishedRow, int rowCount, int currentRow)
{
    if (finishedRow < 0 || rowCount <= 0)
        return currentRow;
    return (finishedRow + 1) % rowCount;
}

QString TextPlayState::spokenContent(const QString &text)
{
    return text.trimmed() + QStringLiteral(", .");
}

QList<TextPlayState::Item> TextPlayState::itemsForRow(const QString &text, bool *isText)
{
    const QString trimmed = text.trimmed();
    int ms = 0;
    const bool pause = ParseWaitTime(trimmed, &ms);
    if (isText)
        *isText = !pause;
    if (pause)
        return {Item{SpeechItem::Pause, QString::number(ms), true}};
    return {Item{SpeechItem::Speak, spokenContent(trimmed), true},
            Item{SpeechItem::Pause, QStringLiteral("800"), false}};
}
