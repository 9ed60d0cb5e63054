#include "log/Log.h"

#include "common/AppPaths.h"
#include "common/FileNotice.h"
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

// A message comes from texts the program was given (announcements, file
// names, what the head office sent): a line break in one would write a line
// of its own, an escape sequence would act on the terminal that shows the
// log. Control characters (C0, DEL and C1 in UTF-8) are written as escapes
// instead: \n, \r, \t, \x1b, \u0085. Returns the bytes written to `out`,
// at most `room`; an escape that does not fit whole is left out.
int escapeControls(const char *in, int length, char *out, int room)
{
    int written = 0;
    const auto put = [&](const char *text, int n) {
        if (written + n > room)
            return false;
        memcpy(out + written, text, size_t(n));
        written += n;
        return true;
    };
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        char escape[8];
        int n = 0;
        if (c == '\n')
            n = snprintf(escape, sizeof escape, "\\n");
        else if (c == '\r')
            n = snprintf(escape, sizeof escape, "\\r");
        else if (c == '\t')
            n = snprintf(escape, sizeof escape, "\\t");
        else if (c < 0x20 || c == 0x7F)
            n = snprintf(escape, sizeof escape, "\\x%02x", c);
        else if (c == 0xC2 && i + 1 < length && static_cast<unsigned char>(in[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(in[i + 1]) <= 0x9F) {
            n = snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(in[i + 1]));
            ++i;
        }
        if (n > 0 ? !put(escape, n) : !put(in + i, 1))
            break;
    }
    return written;
}

// The file readers below the log tell it what they did to a file.
void fileNotice(const char *file, int line, const char *function, const QString &message)
{
    WriteLog(LogWarning, "[%s(%d):%s() ] %s", LogFileName(file), line, function,
             SystemCodec::toSystem(message).constData());
}
[[maybe_unused]] const bool g_fileNoticesLogged = (FileNotice::setSink(&fileNotice), true);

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
        char message[kLogMaxLine];
        va_list args;
        va_start(args, format);
        const int wanted = vsnprintf(message, size_t(room) + 1, format, args);
        va_end(args);
        if (wanted > 0)
            used += escapeControls(message, wanted < room ? wanted : room, line + used, room);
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
