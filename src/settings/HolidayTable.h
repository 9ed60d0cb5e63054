#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

// The public holidays and the make-up working days (调休上班) of the State
// Council's yearly notices, read from Holidays.xml in the data folder, which
// the operator may edit (a notice for a new year, a local holiday):
//
//   <Holidays>
//       <holiday name="春节" from="2025-01-28" to="2025-02-04"/>
//       <workday name="春节" date="2025-01-26"/>
//   </Holidays>
//
// The file is UTF-8 whatever the system code page: it ships with the program.
class HolidayTable
{
public:
    enum class Kind { Ordinary, Holiday, MakeUpWorkday };

    struct Day
    {
        Kind kind = Kind::Ordinary;
        QString name; // the holiday, e.g. 春节; empty for an ordinary day
    };

    // The operator's copy in the data folder.
    static QString filePath();
    // The file shipped with the program: share/ostrevan/Holidays.xml beside
    // the program's bin folder (installed, or in the build tree), else where
    // the system keeps shared data; empty when there is none.
    static QString shippedFile();

    // Reads `path`; a missing or broken file gives an empty table (logged).
    bool load(const QString &path);
    // Reads the operator's copy.
    bool load() { return load(filePath()); }

    void addHoliday(QDate from, QDate to, const QString &name);
    void addWorkday(QDate date, const QString &name);

    Day dayOf(QDate date) const;
    // The years with at least one entry, ascending.
    QList<int> years() const;
    bool isEmpty() const { return m_days.isEmpty(); }

    // Puts the shipped file in the data folder when the operator has none yet,
    // and adds to the operator's copy the years it lacks (a newer program that
    // knows a new notice), leaving the operator's own years as they are.
    // `shipped` is the installed file; returns whether the copy is usable.
    static bool installOperatorCopy(const QString &shipped, const QString &target = filePath());

private:
    QMap<QDate, Day> m_days;
};
