#pragma once

#include <QDialog>
#include <QString>
#include <QTime>

namespace Ui {
class EditTaskDialog;
}

// Edits one timetable task: a start condition (clock time or a delay after the
// previous task), an end condition (clock time or a number of plays) and the
// content (the price list, or a titled text). Created for one modal run.
class EditTaskDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EditTaskDialog(QWidget *parent = nullptr);
    ~EditTaskDialog() override;

    // True and the start time for a clock start; otherwise false and the delay
    // in seconds (0 when the field holds no number).
    bool GetStartCondition(QTime &time, int &seconds) const;
    // True and the end time; otherwise false and the number of plays.
    bool GetEndCondition(QTime &time, int &times) const;
    // True and the title for a text task; false and "PriceReport" for the price list.
    bool GetTitle(QString &title) const;
    QString GetText() const;

    void SetStartTime(QTime time);
    void SetTimeAfterLastTask(int seconds);
    void SetEndTime(QTime time);
    void SetExecTimes(int times);
    void SetPlayPrice(bool playPrice);
    // Sets the title without replacing the text, unlike choosing a preset.
    void SetTitle(const QString &title);
    void SetText(const QString &text);
    // The first task has no previous task to wait for.
    void DisableAfterLastTask();

public slots:
    void StartConditionChanged(bool checked);
    void EndConditionChanged(bool checked);
    // A price task ends only at a clock time: its play count is not offered.
    void ContentChanged(bool checked);
    void ProcessStartTimeChanged(QTime time);
    void ProcessEndTimeChanged(QTime time);
    void ShowPlayText(int index);
    void SaveTask();
    void CancelTask();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Lays a number field over the blank gap inside its radio button's text.
    void placeInGap(class QRadioButton *radio, class QLineEdit *edit, const QString &before,
                    const QString &gap);

    Ui::EditTaskDialog *ui;
};
