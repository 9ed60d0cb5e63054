#pragma once

#include <QString>
#include <QStringList>

// Cuts a text too long for one engine session into pieces that each fit, so
// it is spoken whole rather than refused. Cuts fall after sentence ends where
// possible, else after clause marks or blanks, and only as a last resort
// inside a run of characters (never inside one). The pieces joined give the
// text back unchanged.
class TextPieces
{
public:
    // `maxBytes` counts the text's bytes in the system code page.
    static QStringList split(const QString &text, int maxBytes);
};
