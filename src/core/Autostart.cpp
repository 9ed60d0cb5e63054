#include "core/Autostart.h"

#include "common/XmlFile.h"
#include "log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// A desktop entry's Exec argument in double quotes: these four are escaped
// with a backslash, and the backslash itself is doubled once more because
// the value is a string of the entry file.
QString quotedArgument(const QString &argument)
{
    QString quoted;
    for (QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\");
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

QString Autostart::entryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/ostrevan.desktop");
}

bool Autostart::isEnabled()
{
    return QFileInfo(entryPath()).isFile();
}

QByteArray Autostart::entry(const QString &program)
{
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Ostrevan\n"
                                        "Name[zh_CN]=Quorvane 语音广播\n"
                                        "Comment=Start the announcements and the timetable at login\n"
                                        "Comment[zh_CN]=开机自动运行并开启定时播放\n"
                                        "Exec=%1 --start-timer\n"
                                        "Icon=ostrevan\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(quotedArgument(program));
    return text.toUtf8();
}

bool Autostart::setEnabled(bool on, const QString &program)
{
    const QString path = entryPath();
    if (!on) {
        if (!QFileInfo::exists(path) || QFile::remove(path)) {
            WLOG(LogInfo, "autostart entry %s removed", qUtf8Printable(path));
            return true;
        }
        WLOG(LogError, "cannot remove autostart entry %s", qUtf8Printable(path));
        return false;
    }
    QString error;
    if (QDir().mkpath(QFileInfo(path).absolutePath()) && XmlFile::writeAtomic(path, entry(program), &error)) {
        WLOG(LogInfo, "autostart entry %s written", qUtf8Printable(path));
        return true;
    }
    WLOG(LogError, "cannot write autostart entry %s: %s", qUtf8Printable(path), qUtf8Printable(error));
    return false;
}
