#pragma once

#include <QList>
#include <QString>

// A QR code of a short text (the page's address with the pairing code), as
// rows of modules, dark = true; empty when the text cannot be encoded.
class RemoteQr
{
public:
    static QList<QList<bool>> encode(const QString &text);
};
