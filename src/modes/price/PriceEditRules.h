#pragma once

#include <QString>
#include <QStringList>

// Rules of the price table's dedicated editors, kept apart from the widgets.
class PriceEditRules
{
public:
    // What the price editor accepts: up to seven integer digits and one or two
    // fraction digits, or the ceiling 9999999. Partial input may stand while
    // typing; Return takes effect only on a complete match.
    static QString pricePattern();

    // The text stored when the price editor is closed: the integer part
    // without leading zeros, a point, then the fraction digits as typed, or
    // "00" when no point was typed. "5" -> "5.00", ".5" -> "0.5",
    // "007.5" -> "7.5", "5." -> "5.".
    static QString normalisePrice(const QString &typed);

    // Whether `price` is one the price editor could have stored: a complete
    // match of the pattern, or what leaving the cell makes of a partial
    // input ("5.00" from "5", "5." stays). Never a sign, an exponent, "inf",
    // "nan" or more than seven integer digits.
    static bool isStorablePrice(const QString &price);

    // The unit editor's entries, in order; the first is empty.
    static QStringList unitPresets();

    // The unit editor's entries for a cell holding `current` (null when the
    // cell has no item): a unit that is no preset is appended once.
    static QStringList unitEntries(const QString &current);
};
