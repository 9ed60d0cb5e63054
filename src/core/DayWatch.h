#pragma once

#include <QDate>
#include <QObject>

// Notices that the local date has changed. The main window checks it once a
// second and the timetable before each of its steps, so a new day has started
// (its lists applied, its tasks armed again) before anything of it is played,
// whichever of the two notices midnight first.
class DayWatch : public QObject
{
    Q_OBJECT

public:
    // The current day is the clock's date at construction.
    explicit DayWatch(QObject *parent = nullptr);

    QDate day() const { return m_day; }

    // Emits newDay, once, when the clock's date is no longer the current day
    // (midnight, or the system clock set to another date). Returns whether it did.
    bool check();

signals:
    void newDay(QDate day);

private:
    QDate m_day;
};
