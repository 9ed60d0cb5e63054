#pragma once

#include "settings/DayCalendar.h"

#include <QDialog>

class QComboBox;

namespace Ui {
class CalendarDialog;
}

// 日程方案: the day sets (for each mode a saved plan or 不变), the day set of
// each day of the week, of the public holidays and of dated exceptions. Opened
// from the settings page beside 预案管理; 确定 writes Calendar.xml, which the
// next day start (midnight, or the next start of the program) follows.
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

private:
    void addDaySetRow(const DayCalendar::DaySet &set);
    void addExceptionRow(const DayCalendar::Exception &exception);
    // The day-set choices follow the names typed in the day-set table.
    void refreshDaySetChoices();
    void fillDaySetChoice(QComboBox *box, const QString &emptyText, const QString &current);
    void showToday();
    QString validationError() const;

    Ui::CalendarDialog *ui;
    HolidayTable m_holidays;
    bool m_refreshing = false;
};
