#include "settings/DayCalendar.h"

const DayCalendar::DaySet *DayCalendar::daySet(const QString &name) const
{
    for (const DaySet &set : daySets) {
        if (set.name == name)
            return &set;
    }
    return nullptr;
}

DayCalendar::Resolution DayCalendar::resolve(QDate date, const HolidayTable &holidays) const
{
    for (const Exception &e : exceptions) {
        if (e.from.isValid() && date >= e.from && date <= (e.to.isValid() ? e.to : e.from))
            return {e.daySet, Reason::Exception, e.note};
    }
    const HolidayTable::Day day = holidays.dayOf(date);
    if (day.kind == HolidayTable::Kind::Holiday && !holidayDaySet.isEmpty())
        return {holidayDaySet, Reason::Holiday, day.name};
    if (day.kind == HolidayTable::Kind::MakeUpWorkday)
        return {weekdays[0], Reason::MakeUpWorkday, day.name};
    const QString set = weekdays[size_t(date.dayOfWeek() - 1)];
    return {set, set.isEmpty() ? Reason::None : Reason::Weekday, QString()};
}

QString DayCalendar::weekdayName(int dayOfWeek)
{
    static const char *const names[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? QString::fromUtf8(names[dayOfWeek - 1]) : QString();
}

QString DayCalendar::describe(QDate date, const Resolution &r)
{
    QString why;
    switch (r.reason) {
    case Reason::Exception:
        why = r.detail.isEmpty() ? QStringLiteral("特殊日期") : r.detail;
        break;
    case Reason::Holiday:
        why = r.detail + QStringLiteral("假期");
        break;
    case Reason::MakeUpWorkday:
        why = r.detail + QStringLiteral("调休上班");
        break;
    case Reason::Weekday:
    case Reason::None:
        break;
    }
    QString line = date.toString(Qt::ISODate) + QLatin1Char(' ') + weekdayName(date.dayOfWeek());
    if (!why.isEmpty())
        line += QStringLiteral("（") + why + QStringLiteral("）");
    return line + QStringLiteral("：") + (r.daySet.isEmpty() ? QStringLiteral("不变") : r.daySet);
}
