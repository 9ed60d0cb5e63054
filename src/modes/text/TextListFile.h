#pragma once

#include "common/XmlFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text list's file: a root element with the attribute recycle ("true" or
// "false") and one child element per row holding the row text. Readers take
// the first element as the root and every child element below it as a row,
// whatever the names; the writer always uses records/record.
class TextListFile
{
public:
    // OpenFailed (missing or unreadable): the caller falls back to the default rows; ParseFailed: not
    // well-formed; NoRoot: holds no element.
    using Status = XmlFile::LoadResult;

    struct Content
    {
        Status status = Status::OpenFailed;
        // True when the file asks for the loop ("true" in any case); loading
        // only ever ticks the loop box, never clears it.
        bool recycle = false;
        QStringList rows;
    };

    static Content read(const QString &path);

    // The bytes of the file for these rows (no declaration, four-blank indent).
    static QByteArray print(bool recycle, const QStringList &rows);

    // The three rows a fresh installation starts with.
    static QStringList defaultRows();
};
