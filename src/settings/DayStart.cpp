#include "settings/DayStart.h"

#include "common/Clock.h"
#include "core/Mode.h"
#include "core/TroubleBoard.h"
#include "log/Log.h"
#include "settings/CalendarFile.h"
#include "settings/DayCalendar.h"
#include "settings/DayStartFile.h"
#include "settings/HolidayTable.h"
#include "settings/PlanStore.h"

#include <QStringList>

DayStart::DayStart(QObject *parent) : QObject(parent) {}

void DayStart::start(QDate day)
{
    const DayStartFile::State state = DayStartFile::load();
    bool apply = true;
    if (state.restored) {
        WLOG(LogInfo, "day %s: the lists were just restored from the backup; the day's plans are not applied",
             qUtf8Printable(day.toString(Qt::ISODate)));
        apply = false;
    } else if (state.applied == day) {
        WLOG(LogInfo, "day %s: its plans were applied at %s; the lists stay as they are",
             qUtf8Printable(day.toString(Qt::ISODate)),
             qUtf8Printable(state.at.toString(QStringLiteral("hh:mm:ss"))));
        apply = false;
    }
    const bool calendar = applyPlans(day, apply);
    if (state.restored || (apply && calendar))
        DayStartFile::save({day, Clock::instance().timeOfDay(), false});
    emit dayStarted(day);
}

void DayStart::applyNow()
{
    const QDate day = Clock::localNow().date();
    WLOG(LogInfo, "the operator applies the plans of %s", qUtf8Printable(day.toString(Qt::ISODate)));
    applyPlans(day, true);
    DayStartFile::save({day, Clock::instance().timeOfDay(), false});
}

bool DayStart::applyPlans(QDate day, bool apply)
{
    DayCalendar calendar;
    if (!CalendarFile::exists() || !CalendarFile::load(calendar)) {
        WLOG(LogInfo, "day %s starts", qUtf8Printable(day.toString(Qt::ISODate)));
        setNotice(QString());
        return false;
    }
    HolidayTable holidays;
    holidays.load();
    const DayCalendar::Resolution r = calendar.resolve(day, holidays);
    WLOG(LogInfo, "day %s starts with day set '%s'", qUtf8Printable(day.toString(Qt::ISODate)),
         qUtf8Printable(DayCalendar::describe(day, r)));
    QStringList problems;
    const DayCalendar::DaySet *set = r.daySet.isEmpty() ? nullptr : calendar.daySet(r.daySet);
    if (!r.daySet.isEmpty() && !set) {
        WLOG(LogError, "day set '%s' is not in the calendar; the lists stay", qUtf8Printable(r.daySet));
        problems << QStringLiteral("日程方案‘%1’不存在").arg(r.daySet);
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
            problems << QStringLiteral("日程方案‘%1’的%2预案‘%3’不存在").arg(set->name, type, name);
            continue;
        }
        if (!PlanStore::isLoadable(name)) {
            WLOG(LogError, "cannot apply plan(%s): file(%s) is missing or unreadable", qUtf8Printable(name),
                 qUtf8Printable(PlanStore::planFile(name)));
            problems
                << QStringLiteral("日程方案‘%1’的%2预案‘%3’的文件不存在或已损坏").arg(set->name, type, name);
            continue;
        }
        if (!apply)
            continue;
        WLOG(LogInfo, "applying plan '%s' to %s", qUtf8Printable(name), qUtf8Printable(type));
        emit applyPlan(int(mode), PlanStore::planFile(name));
    }
    // The alarm line shows it as well, until a day starts cleanly.
    if (problems.isEmpty())
        TroubleBoard::instance().clear(TroubleBoard::Cause::DayPlan);
    else
        TroubleBoard::instance().raise(TroubleBoard::Cause::DayPlan,
                                       QStringLiteral("今天的日程方案未应用：") +
                                           problems.join(QStringLiteral("；")));
    setNotice(problems.isEmpty()
                  ? QString()
                  : problems.join(QStringLiteral("；")) +
                        QStringLiteral("，这些列表未按日程方案更换。请在“日程方案”中重新选择预案。"));
    return true;
}

void DayStart::setNotice(const QString &text)
{
    if (text == m_notice)
        return;
    m_notice = text;
    emit noticeChanged(text);
}
