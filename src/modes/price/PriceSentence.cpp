#include "modes/price/PriceSentence.h"

#include "core/ParseWaitTime.h"
#include "modes/price/PriceToSpeech.h"

QString PriceSentence::goods(const QString &name, const QString &price, const QString &unit)
{
    return name + PriceToSpeech(price) + unit;
}

PriceSentence::Item PriceSentence::item(const QString &sentence)
{
    Item item;
    int ms = 0;
    if (ParseWaitTime(sentence, &ms)) {
        item.type = Pause;
        item.content = QString::number(ms);
    } else {
        item.type = Speak;
        item.content = sentence;
    }
    return item;
}
