#pragma once

#include <QByteArray>
#include <QString>

// 开机自动运行: an XDG autostart entry (ostrevan.desktop in
// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart) that starts the
// program with --start-timer when the user logs in, so a shop PC that is
// switched on in the morning runs its timetable without anyone touching it.
class Autostart
{
public:
    static QString entryPath();
    static bool isEnabled();
    // Writes the entry for `program` or removes it; logs and returns false
    // when that fails.
    static bool setEnabled(bool on, const QString &program);
    // The entry's text for `program`.
    static QByteArray entry(const QString &program);
};
