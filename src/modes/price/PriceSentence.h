#pragma once

#include <QString>

// What price mode hands to the speech worker for one row.
class PriceSentence
{
public:
    // Speech item types understood by the worker.
    enum Type { Speak = 0, Pause = 1 };

    struct Item
    {
        int type = Speak;
        // The sentence to speak, or the pause length in milliseconds as
        // decimal digits.
        QString content;
        // Spoken items lower the background music when the settings ask for it.
        bool lowersMusic() const { return type == Speak; }
    };

    // A goods row is one sentence: name, spoken price and unit joined without
    // separators (西瓜, 1.98, 一斤 -> 西瓜1块9毛8一斤).
    static QString goods(const QString &name, const QString &price, const QString &unit);

    // The item for a sentence: a pause text ("延时5秒", "延时2分") becomes a pause
    // item, whatever kind of row it came from; anything else is spoken.
    static Item item(const QString &sentence);
};
