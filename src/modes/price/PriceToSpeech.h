#pragma once

#include <QString>

// The colloquial spoken form of a unit price in yuan, as a shop assistant says
// it: "1.98" -> "1块9毛8", "2.05" -> "两块零5分", "0.50" -> "5毛", "0" -> "".
// Digits stay digits (the speech engine reads them); only a whole yuan amount
// of exactly 2 becomes 两. Any text is accepted: a price loaded from a file
// may hold anything and is spoken as it stands ("abc" -> "abc块").
QString PriceToSpeech(const QString &price);
