#pragma once

#include "core/Mode.h"

#include <QObject>
#include <QString>
#include <QStringList>

class DayWatch;
class QTimer;
class StopRequest;
class TaskListModel;
class TimerScheduler;

// The daily timetable without a widget: its tasks (a TaskListModel), the
// scheduler that plays them once a second while the timetable is on, the
// file timer.xml, and whether it is on, remembered in settings.xml.
class Timetable : public QObject
{
    Q_OBJECT

public:
    // `base` is the first speech item index of the timetable; `stop` the
    // worker's stop request, raised when it is switched off.
    Timetable(int base, TaskListModel *model, StopRequest &stop, QObject *parent = nullptr);

    TaskListModel *model() const { return m_model; }
    TimerScheduler *scheduler() const { return m_scheduler; }
    StopRequest &stopRequest() const;
    PlayState state() const;
    bool playLit() const { return m_lit; }

    // Switches the timetable on (true even when it was on already).
    bool play();
    bool pause();
    void actionFinished(int index);
    // The watch that starts days, shared with the calendar; the owner then
    // calls startDay() once the day's plans are applied. Without one the
    // timetable watches the date itself.
    void setDayWatch(DayWatch *watch);
    void startDay();
    // The status line: what runs, what is next, what was missed; and the
    // same as its parts, for a line laid out to a width.
    QString statusText() const;
    QStringList statusParts() const;

    // timer.xml and plans: the timetable is replaced at once and starts over
    // at its first row.
    void loadFile(const QString &path);
    bool saveFile(const QString &path) const;

signals:
    void OutAudio(int index, int type, QString content, bool needFinisheReport);
    void StartPriceMode();
    void StopPriceMode();
    void PlayMusic();
    void PauseMusic();
    void MusicSmaller();
    void MusicNormal();
    void statusChanged();
    void lampsChanged();

private:
    void rememberTimerOn(bool on);
    // Tells the status anew; a task missed today stays on the trouble board
    // until the day starts over (its mark goes then) or its row is deleted.
    void reportStatus();

    TaskListModel *m_model;
    TimerScheduler *m_scheduler;
    QTimer *m_scheduleTimer;
    QTimer *m_statusRefresh;
    DayWatch *m_ownDayWatch = nullptr;
    bool m_lit = false;
};
