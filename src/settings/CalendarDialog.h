#pragma once

#include "settings/DayCalendar.h"

#include <QDialog>

class DaySetModel;
class ExceptionCellDelegate;
class ExceptionDateModel;
class QComboBox;

namespace Ui {
class CalendarDialog;
}

// 日程方案: the day sets (for each mode a saved plan or 不变), the day set of
// each day of the week, of the public holidays and of dated exceptions. Opened
// from the settings page beside 预案管理; 确定 writes Calendar.xml, which the
// next day start follows (midnight, or the day's first start of the program).
// 立即应用今天的方案 writes it and applies today's plans at once. A plan
// that is no longer saved stays chosen and is shown in red.
class CalendarDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CalendarDialog(QWidget *parent = nullptr);
    ~CalendarDialog() override;

    void setCalendar(const DayCalendar &calendar);
    // The calendar as the widgets show it.
    DayCalendar calendar() const;

public slots:
    void AddDaySet();
    void RemoveDaySet();
    void AddException();
    void RemoveException();
    // Checks the input and writes Calendar.xml; a box says what is wrong.
    void accept() override;
    // Asks, writes Calendar.xml and asks for today's plans (applyToday).
    void ApplyToday();

signals:
    // Apply today's plans now; the main window's day start does it.
    void applyToday();

private:
    void openDaySetBoxes(int first, int last);
    void openExceptionBoxes(int first, int last);
    // The day-set choices follow the names typed in the day-set table.
    void refreshDaySetChoices();
    void fillDaySetChoice(QComboBox *box, const QString &emptyText, const QString &current);
    void showToday();
    // When plans are applied, and when today's were.
    void showApplied();
    QString validationError() const;
    // Checks and writes Calendar.xml; false (after a box) when it cannot.
    bool saveCalendar();

    Ui::CalendarDialog *ui;
    DaySetModel *m_daySets;
    ExceptionDateModel *m_exceptions;
    ExceptionCellDelegate *m_exceptionCells = nullptr;
    HolidayTable m_holidays;
    bool m_refreshing = false;
};
