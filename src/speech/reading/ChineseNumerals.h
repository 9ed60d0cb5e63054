#pragma once

#include <QString>

// Chinese synthesisers read Arabic numbers badly ("105" comes out as yi bai wu,
// "10000" as shi qian, decimal points vanish), so numbers are spelled out in
// Chinese numerals before synthesis.
class ChineseNumerals
{
public:
    // Replaces every number in `text`: integers of any size (105 → 一百零五,
    // 10000 → 一万), decimals (3.5 → 三点五), negative numbers (-5 → 负五),
    // percentages (50% → 百分之五十), numbers with thousands separators
    // (10,000), years (2022年 → 二零二二年) and digit strings with a leading zero
    // (007 → 零零七). Full-width digits count as digits. Everything else stays.
    static QString normalise(const QString &text);

    // The reading of a whole number given as ASCII digits ("0012" reads as 十二).
    static QString integer(const QString &digits);
    // Each digit on its own: "2022" → 二零二二.
    static QString digits(const QString &digits);
};
