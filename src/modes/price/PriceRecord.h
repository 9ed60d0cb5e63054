#pragma once

#include <QString>

// One row of the price list as price.xml stores it: a goods row (name, unit
// price in yuan, unit) or a text row (a free text or a pause text such as
// "延时5秒"). An unticked row stays in the list but is passed over when the
// list is read.
struct PriceRecord
{
    bool isText = false;
    bool checked = true;
    QString text;
    QString name;
    QString price;
    QString unit;

    static PriceRecord goods(const QString &name, const QString &price, const QString &unit)
    {
        PriceRecord r;
        r.name = name;
        r.price = price;
        r.unit = unit;
        return r;
    }
    static PriceRecord textRow(const QString &text)
    {
        PriceRecord r;
        r.isText = true;
        r.text = text;
        return r;
    }

    bool operator==(const PriceRecord &other) const = default;
};
