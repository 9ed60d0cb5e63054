#include "modes/price/PriceEditRules.h"

#include <QRegularExpression>

QString PriceEditRules::pricePattern()
{
    return QStringLiteral("9999999|([0-9]{0,7}[.][0-9]{1,2})");
}

QString PriceEditRules::normalisePrice(const QString &typed)
{
    const QStringList parts = typed.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    bool ok = false;
    // At most seven digits get past the editor, but a loaded cell can hold
    // anything; a number too long for qint64 counts as unparsable, like text.
    qint64 whole = parts.at(0).toLongLong(&ok, 10);
    if (!ok)
        whole = 0;
    QString result = QString::number(whole) + QLatin1Char('.');
    result += parts.size() >= 2 ? parts.at(1) : QStringLiteral("00");
    return result;
}

bool PriceEditRules::isStorablePrice(const QString &price)
{
    static const QRegularExpression complete(QRegularExpression::anchoredPattern(pricePattern()));
    // What the validator lets stand while typing: digits, then perhaps a point.
    static const QRegularExpression partial(QStringLiteral("^[0-9]{1,7}[.]?$"));
    return complete.match(price).hasMatch() || partial.match(price).hasMatch();
}

QStringList PriceEditRules::unitPresets()
{
    return {QString(),
            QStringLiteral("一斤"),
            QStringLiteral("一两"),
            QStringLiteral("一个"),
            QStringLiteral("一打"),
            QStringLiteral("半打"),
            QStringLiteral("三斤"),
            QStringLiteral("三个"),
            QStringLiteral("一袋"),
            QStringLiteral("一盒"),
            QStringLiteral("一瓶"),
            QStringLiteral("一箱"),
            QStringLiteral("一包"),
            QStringLiteral("公斤")};
}

QStringList PriceEditRules::unitEntries(const QString &current)
{
    QStringList entries = unitPresets();
    if (!current.isNull() && !entries.contains(current))
        entries << current;
    return entries;
}
