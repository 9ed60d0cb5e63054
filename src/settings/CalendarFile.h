#pragma once

#include <QString>

class DayCalendar;

// Calendar.xml in the data folder: the day sets and the calendar. A file of
// its own, so timer.xml and Plan.xml keep their formats and older backups
// stay valid. Attribute values in the system code page, like every data file:
//
//   <Calendar>
//       <daySet name="周末" text="" price="周末报价" timer="周末定时"/>
//       <weekday day="6" daySet="周末"/>
//       <holidays daySet="节假日"/>
//       <exception from="2025-12-20" to="2025-12-22" daySet="店庆" note="店庆"/>
//   </Calendar>
class CalendarFile
{
public:
    static QString filePath();

    // A missing file gives an empty calendar and true; a broken one an empty
    // calendar and false (logged; the file is kept as a damaged copy).
    static bool load(DayCalendar &calendar, const QString &path = filePath());
    // Replaces the file atomically; logs and returns false on failure.
    static bool save(const DayCalendar &calendar, const QString &path = filePath());
    static bool exists(const QString &path = filePath());
};
