#pragma once

#include <QList>
#include <QString>

// Backup copies of the three mode files, beside them in the data dir:
// price.xml -> price.xml.bak, SimpleMode.xml -> SimpleMode.xml.bak,
// timer.xml -> timer.xml.bak (in that order). The calendar (Calendar.xml,
// and the operator's Holidays.xml) goes the same way when it is there; a
// backup without it restores the mode files alone. Plans and settings.xml
// are neither backed up nor restored.
class DataBackup
{
public:
    struct Pair
    {
        QString dataFile;
        QString backupFile;
    };
    static QList<Pair> pairs();
    // The files that are backed up and restored only when present.
    static QList<Pair> optionalPairs();

    static bool anyBackupExists();
    static bool allBackupsExist();

    // Copies every data file over its backup, in order, and stops at the first
    // failure (a data file that was never saved is one); copies made before it
    // stay made. On failure `failedDataFile` names the data file.
    static bool backup(QString *failedDataFile = nullptr);

    // Copies every backup over its data file, in order, and stops at the first
    // failure, which leaves that data file untouched.
    static bool restore(QString *failedDataFile = nullptr);
};
