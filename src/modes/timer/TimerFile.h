#pragma once

#include "common/XmlFile.h"
#include "modes/timer/TaskCells.h"
#include "modes/timer/TimerTask.h"

#include <QByteArray>
#include <QList>
#include <QString>

// timer.xml: a root element (any name) with one element per task (any name),
// attributes title, start and end, and the text to speak as the element's
// text. "30s" in start or end is a delay of 30 seconds or a count of 30
// plays; "07:55" is a clock time; the title "PriceReport" is a price task.
namespace TimerFile {

// Reads the tasks of `path`, logging any failure. A file that cannot be opened
// gives the default timetable (a first start); an empty, malformed or
// element-less file gives no tasks.
XmlFile::LoadResult load(const QString &path, QList<TimerTask> &tasks);

// One record's attributes and text, turned into a task.
TimerTask taskFromRecord(const QString &title, const QString &start, const QString &end, const QString &text);

// The timetable of a fresh installation: the opening notice at 07:55 twice,
// the price list from 5 s later until 12:00, the closing notice at 22:00 twice.
QList<TimerTask> defaultTasks();

// The file's bytes for these rows, in order.
QByteArray print(const QList<TaskCells> &rows);

// Creates the file's folder if needed and replaces the file atomically.
bool save(const QString &path, const QList<TaskCells> &rows);

} // namespace TimerFile
