#include "modes/price/PriceToSpeech.h"

#include <QStringList>

namespace {
// A non-digit counts as "not zero", so a stray letter is still spoken.
bool isZeroDigit(QChar c)
{
    return c.digitValue() == 0;
}
} // namespace

QString PriceToSpeech(const QString &price)
{
    const QStringList parts = price.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QString yuan = parts.at(0);

    QString spoken;
    if (yuan == QLatin1String("0")) {
        // Nothing: "0.50" is just 5毛.
    } else if (yuan == QLatin1String("2")) {
        spoken += QStringLiteral("两块");
    } else {
        spoken += yuan + QStringLiteral("块");
    }

    if (parts.size() < 2)
        return spoken;
    const QString fraction = parts.at(1);
    if (fraction.isEmpty() || fraction == QLatin1String("0") || fraction == QLatin1String("00"))
        return spoken;

    const QChar c1 = fraction.at(0);
    const bool hasC2 = fraction.size() > 1;
    if (!isZeroDigit(c1)) {
        spoken += c1;
        spoken += QStringLiteral("毛");
        if (hasC2 && !isZeroDigit(fraction.at(1)))
            spoken += fraction.at(1);
    } else if (hasC2) {
        if (yuan != QLatin1String("0"))
            spoken += QStringLiteral("零");
        spoken += fraction.at(1);
        spoken += QStringLiteral("分");
    }
    return spoken;
}
