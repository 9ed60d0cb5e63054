#pragma once

#include "history/PlayRecord.h"

#include <QByteArray>
#include <QList>

// The day file's bytes: UTF-8 with a byte order mark (so spreadsheet programs
// take it for UTF-8), a header row, then one row per record; rows end in CRLF
// and fields are quoted as RFC 4180 asks (commas, quotes and line breaks in a
// text stay inside its field). A text that a spreadsheet program would take
// for a formula (=, +, -, @, a tab or CR first) is written with a leading "'"
// that reading takes off again; control characters other than line breaks
// and tabs are not written. The voice is written by its name; rows of older
// files hold its code, and both are read as they are.
namespace HistoryCsv {

// The BOM and the header row, written once at the top of a new file.
QByteArray fileStart();
QByteArray row(const PlayRecord &record);

struct Parsed
{
    QList<PlayRecord> records;
    int damagedRows = 0; // rows that could not be read and were passed over
};
// Reads a whole file; a damaged row (a cut-off write, an edit by hand) is
// passed over and counted, the rows after it are still read.
Parsed parse(const QByteArray &bytes);

} // namespace HistoryCsv
