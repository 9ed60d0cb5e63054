#pragma once

#include <QString>

// The reading eSpeak NG's own Mandarin lexicon gives one character, as toned
// pinyin: the reading front end's last resort when its phrase dictionary is
// missing. eSpeak reports phonemes, not pinyin, so the phonemes of every
// pinyin syllable are collected once and the character's phonemes looked up.
class EspeakCharacterReading
{
public:
    // "好" → "hao3"; empty when eSpeak is not there or gives no syllable.
    static QString pinyin(char32_t character);
};
