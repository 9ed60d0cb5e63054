#pragma once

#include <QString>
#include <QTemporaryDir>

// Points every location of the program (program, data, cache and current dir,
// the log) into fresh temporary folders for the lifetime of the object, and
// restores the defaults and the previous current dir afterwards.
class TestLocations
{
public:
    TestLocations();
    ~TestLocations();

    QString programDir() const;
    QString dataDir() const;
    QString cacheDir() const; // ends with "/"
    QString workDir() const;  // the current directory while this object lives
    QString logFile() const;

private:
    QTemporaryDir m_root;
    QString m_previousCwd;
};
