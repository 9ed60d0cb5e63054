#include "log/Log.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QMutex>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
QMutex g_logLock;
QString g_logPath;

const char *levelName(int level)
{
    const int enabled = level & kLogMask;
    if (enabled & LogDebug)
        return "debug";
    if (enabled & LogInfo)
        return "info";
    if (enabled & LogWarning)
        return "warning";
    if (enabled & LogError)
        return "error";
    return "emerg";
}

// Caller holds g_logLock.
QString currentPath()
{
    if (g_logPath.isEmpty())
        g_logPath = AppPaths::logFilePath();
    return g_logPath;
}
} // namespace

void SetLogFilePath(const QString &path)
{
    QMutexLocker lock(&g_logLock);
    g_logPath = path;
}

QString LogFilePath()
{
    QMutexLocker lock(&g_logLock);
    return currentPath();
}

void WriteLog(int level, const char *format, ...)
{
    if ((level & kLogMask) == 0)
        return;

    char line[kLogMaxLine];
    const QByteArray stamp =
        SystemCodec::toSystem(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    int used = snprintf(line, sizeof line, "%s [%-8s] - ", stamp.constData(), levelName(level));
    if (used < 0)
        used = 0;
    // Room for the message, keeping "\r\n" and the NUL.
    const int room = kLogMaxLine - 3 - used;
    if (room > 0) {
        va_list args;
        va_start(args, format);
        const int wanted = vsnprintf(line + used, size_t(room) + 1, format, args);
        va_end(args);
        if (wanted > 0)
            used += wanted < room ? wanted : room;
    }
    line[used++] = '\r';
    line[used++] = '\n';
    line[used] = '\0';

    QMutexLocker lock(&g_logLock);
    const QString path = currentPath();
    QFile file(path);
    if (!file.open(QIODevice::Append)) {
        qDebug().noquote() << SystemCodec::fromSystem(QByteArray(line, used - 2));
        return;
    }
    if (file.size() > kLogRotateSize) {
        file.close();
        const QString backup = path + "2";
        QFile::remove(backup);
        if (!QFile::rename(path, backup))
            qDebug("rename failed from %s to %s", qPrintable(path), qPrintable(backup));
        file.setFileName(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qDebug().noquote() << SystemCodec::fromSystem(QByteArray(line, used - 2));
            return;
        }
    }
    // On a full disk the file opens but the line does not go in; it goes to
    // the debug output then, like a line whose file cannot be opened.
    const bool written = file.write(line, used) == used && file.flush();
    file.close();
    if (!written)
        qDebug().noquote() << SystemCodec::fromSystem(QByteArray(line, used - 2));
}

std::string LogFunctionName(const char *prettyFunction)
{
    std::string s(prettyFunction ? prettyFunction : "");
    // Cut the parameter list at the first '(' that is not part of a template argument.
    int depth = 0;
    size_t end = s.size();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '<')
            ++depth;
        else if (s[i] == '>')
            --depth;
        else if (s[i] == '(' && depth <= 0) {
            end = i;
            break;
        }
    }
    s.resize(end);
    // Drop the return type and qualifiers before the name.
    depth = 0;
    for (size_t i = s.size(); i-- > 0;) {
        if (s[i] == '>')
            ++depth;
        else if (s[i] == '<')
            --depth;
        else if (s[i] == ' ' && depth <= 0)
            return s.substr(i + 1);
    }
    return s;
}

const char *LogFileName(const char *path)
{
    if (!path)
        return "";
    const char *slash = strrchr(path, '/');
#if defined(_WIN32)
    const char *back = strrchr(path, '\\');
    if (back && (!slash || back > slash))
        slash = back;
#endif
    return slash ? slash + 1 : path;
}
