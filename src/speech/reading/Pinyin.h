#pragma once

#include <QString>
#include <QStringView>

// Pinyin syllables in the form the front end passes around: lowercase letters,
// ü written v, and one tone digit 1-5 (5 the neutral tone): "pian2", "lv4".
class Pinyin
{
public:
    // "pián" → "pian2", "lǜ" → "lv4", "pian2" → "pian2", "lu:4" → "lv4", "de" →
    // "de5". Empty when the text is not one syllable of letters.
    static QString normalised(QStringView syllable);
    // The tone digit's value, 5 when there is none.
    static int tone(QStringView toned);
    static QString withTone(QStringView toned, int tone);
    // With a tone mark, for people: "pian2" → "pián", "lv4" → "lǜ", "yi5" → "yi".
    static QString marked(QStringView toned);
    // Whether `letters` (no tone, ü written v) is a syllable of Mandarin:
    // "zhuang", "lve" and "n" are, "xyz", "lue" and "jv" are not.
    static bool isSyllable(QStringView letters);
    // Whether the syllable as typed says its tone: a digit 1-5 or a tone mark.
    static bool hasTone(QStringView typed);
};
