#pragma once

#include "modes/DeletedRows.h"
#include "modes/timer/TaskCells.h"
#include "modes/timer/TaskTable.h"

#include <QAbstractTableModel>
#include <QList>

class QTimer;

// The timetable as an item model, in order of play: column 0 is the task's
// tick (check-state role), columns 1 to 3 its start, content and end cells,
// each showing its text and carrying its value in Qt::UserRole (see
// TaskCells). The scheduler keeps its per-task state here through TaskTable:
// the tick, the finished plays in the end cell and the missed mark, which
// greys the row and tells why in its tooltip.
class TaskListModel : public QAbstractTableModel, public TaskTable
{
    Q_OBJECT

public:
    enum Column { EnabledColumn = 0, StartColumn = 1, ContentColumn = 2, EndColumn = 3 };
    static constexpr int kColumns = 4;
    // Set on the start cell of a task missed today.
    static constexpr int kMissedRole = Qt::UserRole + 1;
    static constexpr int kSaveDelayMs = 1000;

    explicit TaskListModel(QObject *parent = nullptr);

    // The model's side (no default argument: rowCount() is the table's).
    int rowCount(const QModelIndex &parent) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The scheduler's side.
    int rowCount() const override { return int(m_rows.size()); }
    bool isTaskEnabled(int row) const override;
    void switchTaskOff(int row) override;
    TaskCells taskCells(int row) const override;
    void setEndData(int row, int data) override;
    void showRunningTask(int row) override;
    void rearmTask(int row) override;
    void showMissedTask(int row) override;
    bool isMarkedMissed(int row) const;
    QList<int> missedRows() const;

    bool isValidRow(int row) const { return row >= 0 && row < rowCount(); }
    void setTaskEnabled(int row, bool enabled);
    // Replaces the timetable at once: one reset, however long. Every task
    // ticked; forgets the deletions to undo.
    void setTasks(const QList<TaskCells> &tasks);
    QList<TaskCells> tasks() const;
    // Inserts a ticked task at `row` (clamped); returns where it went.
    int insertTask(int row, const TaskCells &cells, bool enabled = true);
    // Writes the cells of an existing row; its tick stays as it is.
    void setTaskCells(int row, const TaskCells &cells);
    // Rows `a` and `b` (neighbours) change places with everything they hold.
    bool swapRows(int a, int b);
    // Deletes rows (any order) as one batch for undoDelete().
    void deleteRows(QList<int> rows);
    // The rows put back, in ascending order; empty when there was nothing to undo.
    QList<int> undoDelete();

    QTimer *saveTimer() const { return m_saveTimer; }
    void scheduleSave() const;

signals:
    // The scheduler has just started the task in `row`.
    void runningTaskShown(int row);
    // The tick of `row` has changed, by the operator or the scheduler.
    void taskEnabledChanged(int row, bool enabled);

private:
    struct Row
    {
        TaskCells cells;
        bool enabled = true;
        bool missed = false;
    };
    struct DeletedTask
    {
        TaskCells cells;
        bool enabled = true;
    };
    void rowChanged(int row);

    QList<Row> m_rows;
    DeletedRows<DeletedTask> m_deleted;
    QTimer *m_saveTimer;
};
