#pragma once

#include "modes/ModePage.h"
#include "modes/timer/TaskCells.h"
#include "modes/timer/TaskListModel.h"
#include "modes/timer/TimerTask.h"

#include <QString>

namespace Ui {
class TimerMode;
}

class DayWatch;
class EditTaskDialog;
class QTimer;
class StopRequest;
class TimerScheduler;
class Timetable;

// The timer tab: a daily timetable of announcement tasks in a four-column
// table (enabled, start condition, content, end condition), its editor, its
// file timer.xml and the once-a-second scheduler that plays it.
class TimerMode : public ModePage
{
    Q_OBJECT

public:
    // `base` is the first speech item index of this mode (0x02000000 in the
    // main window); finish reports come back with indexes above it.
    // Shows `timetable` when given (it must outlive the tab; the owner wires
    // its speech items); else a timetable of its own, whose speech items and
    // music requests the tab's signals pass on, and a stop request of its own.
    // `saves` is the gate a restore closes (see ModePage).
    explicit TimerMode(int base, QWidget *parent = nullptr, Timetable *timetable = nullptr,
                       SaveGate *saves = nullptr);
    ~TimerMode() override;

    PlayState playState() const override;
    TaskListModel *model() const { return m_model; }
    Timetable *timetable() const { return m_timetable; }

    // Fills `row` from `task`; the finished plays start again from 0.
    void ShowTask(int row, const TimerTask &task);
    // Fills `task` from an accepted editor.
    static void ReadTask(const EditTaskDialog &dialog, TimerTask &task);

    // The main window's watch, shared with the calendar: the tab then leaves
    // starting its day to startDay(), called once the day's plans are applied.
    // Without it the tab watches the date itself.
    void setDayWatch(DayWatch *watch);
    // The status line under the table.
    QString statusText() const;
    // Shown by start time (the default), or in the table's own order, which
    // is the order of the file and decides what a delayed task follows.
    bool isSortedByStartTime() const { return m_byStartTime; }
    void setSortedByStartTime(bool byStartTime);

signals:
    void StartPriceMode();
    void StopPriceMode();
    // The status line changed: a task started, ended or was missed, the
    // timetable was switched on or off, rows changed.
    void statusChanged();

public slots:
    bool Play() override;
    bool Pause() override;
    void TimerOut();
    void ActionFinished(int index) override;
    void InsertTask();
    void DelItem();
    void DelAll();
    // Ctrl+Z: puts back the tasks of the last deletion where they were.
    void undoDelete();
    // 上移 / 下移: the table's own order, which decides what a task "after
    // the last task" follows; the view shows that order while moving.
    void MoveUp();
    void MoveDown();
    void ProcessTableDoubleClick(int row, int col);
    void SaveFile() override;
    void LoadFile(QString path) override;
    // A new day: every task armed again.
    void startDay();
    void updateStatus();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int currentRow() const;
    void setCurrentRow(int row);
    void moveCurrentRow(int by);
    void setButtonColours(bool playing);
    // The table changed: the view's order and the status line follow it.
    void tableChanged();
    // Shows the rows in this order (row numbers, top first) without changing
    // the timetable's own order, which is the operator's and the file's.
    void showInOrder(const QList<int> &rows);

    // The status line laid out for the label's width.
    void showStatus();

    std::unique_ptr<StopRequest> m_ownStop; // built alone: what the own timetable's pause raises
    Ui::TimerMode *ui;
    Timetable *m_timetable;
    TaskListModel *m_model;
    TimerScheduler *m_scheduler = nullptr;
    bool m_byStartTime = true;
};
