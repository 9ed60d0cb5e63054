#pragma once

#include <QDate>
#include <QObject>
#include <QString>

// Starts a day: at start-up and at every midnight it looks up the day's day
// set in the calendar and applies its plans the way 应用 in the plan manager
// does (a plan file that is missing or unreadable is refused, the mode keeps
// its list), then announces the day, so the timetable arms its tasks. A day's
// plans are applied once: a later start of the same day keeps the lists as
// the operator left them, and the start that follows a restore keeps the
// restored lists (DayStartFile). Without a calendar no plan is applied; the
// day still starts.
class DayStart : public QObject
{
    Q_OBJECT

public:
    explicit DayStart(QObject *parent = nullptr);

    // What kept the day's plans from being applied, for the operator; empty
    // when nothing did.
    QString notice() const { return m_notice; }

public slots:
    // Reads Calendar.xml and Holidays.xml afresh (the operator may have
    // edited them since) and starts `day`.
    void start(QDate day);
    // 立即应用今天的方案: applies today's plans now, whether or not they
    // have been applied today.
    void applyNow();

signals:
    // Load this plan file into the mode (0 text, 1 price, 2 timer) and make it
    // the mode's list: the plan manager's reload request.
    void applyPlan(int mode, QString file);
    // Every plan of the day has been applied.
    void dayStarted(QDate day);
    // The notice changed (a plan of the day could not be applied, or all could).
    void noticeChanged(const QString &text);

private:
    // Looks up the day's plans, applies them when `apply` is set, and sets
    // the notice to what is wrong with them. Returns whether there is a calendar.
    bool applyPlans(QDate day, bool apply);
    void setNotice(const QString &text);

    QString m_notice;
};
