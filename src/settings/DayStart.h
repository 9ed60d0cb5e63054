#pragma once

#include <QDate>
#include <QObject>
#include <QString>

// Starts a day: at start-up and at every midnight it looks up the day's day
// set in the calendar and applies its plans the way 应用 in the plan manager
// does (a plan file that is missing or unreadable is refused and logged, the
// mode keeps its list), then announces the day, so the timetable arms its
// tasks and starts at its first row. Without a calendar no plan is applied;
// the day still starts.
class DayStart : public QObject
{
    Q_OBJECT

public:
    explicit DayStart(QObject *parent = nullptr);

public slots:
    // Reads Calendar.xml and Holidays.xml afresh (the operator may have
    // edited them since) and starts `day`.
    void start(QDate day);

signals:
    // Load this plan file into the mode (0 text, 1 price, 2 timer) and make it
    // the mode's list: the plan manager's reload request.
    void applyPlan(int mode, QString file);
    // Every plan of the day has been applied.
    void dayStarted(QDate day);
};
