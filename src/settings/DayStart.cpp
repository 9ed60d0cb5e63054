#include "settings/DayStart.h"

#include "core/Mode.h"
#include "core/TroubleBoard.h"
#include "log/Log.h"
#include "settings/CalendarFile.h"
#include "settings/DayCalendar.h"
#include "settings/HolidayTable.h"
#include "settings/PlanStore.h"

#include <QStringList>

DayStart::DayStart(QObject *parent) : QObject(parent) {}

void DayStart::start(QDate day)
{
    // What of today's day set could not be applied, for the alarm line.
    QStringList notApplied;
    DayCalendar calendar;
    if (CalendarFile::exists() && CalendarFile::load(calendar)) {
        HolidayTable holidays;
        holidays.load();
        const DayCalendar::Resolution r = calendar.resolve(day, holidays);
        WLOG(LogInfo, "day %s starts with day set '%s'", qUtf8Printable(day.toString(Qt::ISODate)),
             qUtf8Printable(DayCalendar::describe(day, r)));
        const DayCalendar::DaySet *set = r.daySet.isEmpty() ? nullptr : calendar.daySet(r.daySet);
        if (!r.daySet.isEmpty() && !set) {
            WLOG(LogError, "day set '%s' is not in the calendar; the lists stay", qUtf8Printable(r.daySet));
            notApplied << QStringLiteral("日程“%1”不在日历中").arg(r.daySet);
        }
        const QList<PlanStore::Entry> plans = set ? PlanStore::load() : QList<PlanStore::Entry>();
        for (Mode mode : Modes::kAll) {
            const QString name = set ? set->plans[size_t(mode)] : QString();
            if (name.isEmpty())
                continue;
            const QString type = Modes::planTypeName(mode);
            if (!plans.contains(PlanStore::Entry{name, type})) {
                WLOG(LogError, "day set '%s': plan '%s' of %s is not saved; the list stays",
                     qUtf8Printable(set->name), qUtf8Printable(name), qUtf8Printable(type));
                notApplied << QStringLiteral("方案“%1”已不存在").arg(name);
                continue;
            }
            if (!PlanStore::isLoadable(name)) {
                WLOG(LogError, "cannot apply plan(%s): file(%s) is missing or unreadable",
                     qUtf8Printable(name), qUtf8Printable(PlanStore::planFile(name)));
                notApplied << QStringLiteral("方案“%1”的文件无法读取").arg(name);
                continue;
            }
            WLOG(LogInfo, "applying plan '%s' to %s", qUtf8Printable(name), qUtf8Printable(type));
            emit applyPlan(int(mode), PlanStore::planFile(name));
        }
    } else {
        WLOG(LogInfo, "day %s starts", qUtf8Printable(day.toString(Qt::ISODate)));
    }
    // A day that started cleanly mends what an earlier start could not do.
    if (notApplied.isEmpty())
        TroubleBoard::instance().clear(TroubleBoard::Cause::DayPlan);
    else
        TroubleBoard::instance().raise(TroubleBoard::Cause::DayPlan,
                                       QStringLiteral("今天的日程方案未应用：") +
                                           notApplied.join(QStringLiteral("，")));
    emit dayStarted(day);
}
