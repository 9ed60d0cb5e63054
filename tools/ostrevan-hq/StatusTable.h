#pragma once

#include "network/ChainMessages.h"

#include <QDateTime>
#include <QMap>
#include <QString>

// The shops' statuses as `ostrevan-hq status` prints them: one line per shop,
// sorted by name, columns aligned for a terminal (a Chinese character takes
// two columns).
namespace StatusTable {

// `statuses`: the last status of each shop, by store name. `now` for the
// "seen" column of shops that are online.
QString format(const QMap<QString, ChainMessages::Status> &statuses, const QDateTime &now);

// `text` as a terminal may show it: control characters (C0, DEL, C1), line
// separators and direction overrides written as escapes ("\n", "\x1b",
// "\u202e"), so that a shop's texts can neither move the cursor, set the
// title, clear the screen nor add rows of their own.
QString printable(const QString &text);

// The columns a text takes in a terminal.
int width(const QString &text);

} // namespace StatusTable
