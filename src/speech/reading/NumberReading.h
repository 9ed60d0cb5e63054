#pragma once

#include "speech/reading/ReadingToken.h"

#include <QList>
#include <QString>

// Reads the numbers of a text the way a Chinese shop announcer says them,
// deciding by their context: phone numbers and codes digit by digit (1 as
// yao), years digit by digit, dates, times of day, ranges, money in the
// colloquial 块/毛/分 form, percentages and discounts, units, ordinals and 两
// before measure words. Expects full-width forms already folded to ASCII.
class NumberReading
{
public:
    // A stretch of the text: either plain text left to the word reading, or a
    // number (with the signs and units it swallowed) already read as tokens.
    struct Piece
    {
        QString text;
        ReadingTokens tokens;
        qsizetype start = 0; // in the text given to split()
        bool isNumber() const { return !tokens.isEmpty(); }
    };

    static QList<Piece> split(const QString &text);
};
