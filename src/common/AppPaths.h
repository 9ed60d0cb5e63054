#pragma once

#include <QString>

// Where Ostrevan keeps its files. Each location can be overridden, so tests and
// the acceptance run never touch a real user's data.
//
// - program dir: the folder of the executable; settings.xml and the log live
//   here when it is writable (a portable install), otherwise in the data dir.
// - data dir: GenericDataLocation + "/Quorvane" (~/.local/share/Quorvane).
// - cache dir: the temp dir + "/Quorvane/", one WAV per spoken text.
class AppPaths
{
public:
    static QString programDir();
    static QString programFilePath();
    static QString dataDir();
    // Ends with "/".
    static QString cacheDir();
    // Folder of settings.xml and the log: the program dir when writable, else the data dir.
    static QString configDir();
    static QString settingsFilePath();
    static QString logFilePath();

    // Data files of the three modes, in the data dir.
    static QString dataFile(const QString &name);

    // Overrides; an empty string restores the default.
    static void setProgramDir(const QString &dir);
    static void setDataDir(const QString &dir);
    static void setCacheDir(const QString &dir);

    // Creates the data dir if it does not exist yet.
    static bool ensureDataDir();
};
