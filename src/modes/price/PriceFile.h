#pragma once

#include "common/XmlFile.h"

#include "modes/price/PriceRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

// price.xml: a root element (written as "PriceRecords", read whatever its
// name) with the attribute "recycle", and one element per row (written as
// "record", read whatever its name) carrying either "text" or "name", "price"
// and "unit".
class PriceFile
{
public:
    // OpenFailed (missing or unreadable): the caller falls back to the defaults; ParseFailed: not
    // well-formed; NoRoot: holds no element.
    using Status = XmlFile::LoadResult;

    struct Content
    {
        Status status = Status::OpenFailed;
        // The root's "recycle" says "true" (any case). Any other value, or
        // none, says nothing: loading never turns the loop off.
        bool recycleOn = false;
        QList<PriceRecord> records;
    };

    static Content read(const QString &path);

    // The document as written: goods rows without a price and text rows that
    // are empty once trimmed are left out; texts are stored trimmed.
    static QByteArray serialize(const QList<PriceRecord> &records, bool recycle);

    // The rows a first start shows: a greeting, two goods, a 5-second pause.
    static QList<PriceRecord> defaultRecords();
};
