#pragma once

#include "core/Mode.h"

#include <QByteArray>
#include <QString>

// A mode's list as the head office sends it: the bytes of the mode's list
// file. It is checked with the mode's own file reader before anything is
// replaced, and kept in the data folder ("Chain/<list file>") from where the
// mode loads it like a plan.
namespace PushedList {

// Larger lists are refused unread.
constexpr qsizetype kMaxBytes = 1024 * 1024;

// Empty when `bytes` is a list file of `mode` the mode can load: UTF-8,
// well-formed, at least one row, and every row a row of that mode that the
// mode's own editors could have written (a text row holds a text; a price row
// a text, or a name and a price the price editor takes; a task passes the task
// editor's rules). Otherwise why not, naming the first offending row, in
// English. A list of another mode is refused.
QString check(Mode mode, const QByteArray &bytes);

// Where the last list accepted for `mode` is kept.
QString filePath(Mode mode);

// Which lists were applied, kept by the chain link across restarts.
QString stateFilePath();

// Checks `bytes` and writes them to filePath(); returns the path, or an empty
// string with `why` set.
QString keep(Mode mode, const QByteArray &bytes, QString *why);

} // namespace PushedList
