#pragma once

#include "settings/HolidayTable.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>

// Which lists each day uses. A day set (日程方案) names, for each of the three
// modes, a saved plan or nothing (不变: the mode keeps what it has). The
// calendar gives each day a day set, the first of these that applies:
//   1. a dated exception (a date or a range, e.g. 店庆 12-20…12-22);
//   2. a public holiday, when the calendar has a day set for holidays;
//   3. a make-up working day (调休上班) counts as a weekday: Monday's day set;
//   4. the day set of the day of the week.
// A day with no day set keeps the lists as they are, as does a calendar that
// names none at all.
class DayCalendar
{
public:
    struct DaySet
    {
        QString name;
        std::array<QString, 3> plans; // indexed by Mode; empty: 不变
        bool operator==(const DaySet &other) const = default;
    };

    struct Exception
    {
        QDate from;
        QDate to;
        QString daySet;
        QString note;
        bool operator==(const Exception &other) const = default;
    };

    // Why a day got its day set, for the log and the dialog's preview.
    enum class Reason { None, Exception, Holiday, MakeUpWorkday, Weekday };

    struct Resolution
    {
        QString daySet; // empty: nothing changes
        Reason reason = Reason::None;
        QString detail; // the exception's note or the holiday's name
    };

    QList<DaySet> daySets;
    std::array<QString, 7> weekdays; // Monday first
    QString holidayDaySet;
    QList<Exception> exceptions;

    bool operator==(const DayCalendar &other) const = default;

    const DaySet *daySet(const QString &name) const;
    Resolution resolve(QDate date, const HolidayTable &holidays) const;

    // "周一" ... "周日" for 1 ... 7.
    static QString weekdayName(int dayOfWeek);
    // A line for the operator: "2025-01-26 周日（春节调休上班）：工作日".
    static QString describe(QDate date, const Resolution &resolution);
};
