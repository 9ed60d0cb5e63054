#include "app/ShopLink.h"

#include "app/PushedList.h"
#include "core/SpeechItem.h"
#include "speech/Speake.h"

#include <QList>

ShopLink::ShopLink(Speake *speake, Hooks hooks) : m_speake(speake), m_hooks(std::move(hooks)) {}

QString ShopLink::applyList(Mode mode, const QByteArray &list)
{
    QString why;
    const QString path = PushedList::keep(mode, list, &why);
    if (path.isEmpty())
        return why;
    if (m_hooks.reload)
        m_hooks.reload(mode, path);
    return {};
}

void ShopLink::announce(const QString &text, int repeat)
{
    if (m_hooks.announce) {
        m_hooks.announce(text, repeat);
        return;
    }
    const int index = kIndexBase + m_next;
    m_next = (m_next + 1) % kIndexRange;
    QList<SpeechItem> items;
    for (int i = 0; i < repeat; ++i) {
        const bool last = i + 1 == repeat;
        // The modes' own form of a text, so a text they speak too shares its recording.
        items.append(SpeechItem{index, SpeechItem::Speak, text + QStringLiteral(", ."), last, 0, QString()});
        if (!last)
            items.append(
                SpeechItem{index, SpeechItem::Pause, QString::number(kPauseMs), false, 0, QString()});
    }
    m_pending.insert(index);
    if (m_hooks.lowerMusic)
        m_hooks.lowerMusic();
    m_speake->insertItems(items);
}

ChainShop::State ShopLink::state() const
{
    return m_hooks.state ? m_hooks.state() : State();
}

void ShopLink::itemFinished(int index)
{
    if (!m_pending.remove(index) || !m_pending.isEmpty())
        return;
    if (m_hooks.restoreMusic)
        m_hooks.restoreMusic();
}
