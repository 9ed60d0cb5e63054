#pragma once

#include <QList>
#include <QString>

// One spoken unit of a text's reading: a syllable of a Chinese character or a
// number, Latin letters, or a break where punctuation stood.
struct ReadingToken
{
    enum class Kind { Syllable, Letters, Break };

    Kind kind = Kind::Syllable;
    // What it reads: one Chinese character, the letters, or the punctuation mark.
    QString text;
    // Toned pinyin as it will be spoken ("yi4"); the letters for Letters.
    QString pinyin;
    // Tokens of one word share this number; it grows along the text.
    int word = 0;
    // Comes from the reading of a number (digits, dates, money...).
    bool numeric = false;
    // The tone is settled and no sandhi rule may change it: 一 read digit by
    // digit, as an ordinal or in a date, and every reading the operator fixed.
    bool keepTone = false;
    // Where its character stood in the (width-folded) text; -1 for syllables
    // that a number or a pronunciation entry added.
    qsizetype from = -1;
};

using ReadingTokens = QList<ReadingToken>;
