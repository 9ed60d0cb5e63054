#pragma once

#include <QString>
#include <string>

// Levels are bit values; the lowest enabled bit of a call's level names its line.
enum LogLevel {
    LogDebug = 2,
    LogInfo = 4,
    LogWarning = 8,
    LogError = 16,
    LogEmerg = 32,
};

// Levels written; fixed at build time (all five).
constexpr int kLogMask = 62;
// A line, with its terminating NUL, is at most this long.
constexpr int kLogMaxLine = 30720;
// The log is moved to its backup once it grows strictly larger than this.
constexpr qint64 kLogRotateSize = 10485760;

// Appends one time-stamped line "<date time> [level   ] - <message>\r\n" to the
// log. Never fails towards the caller: when the file cannot be opened the line
// goes to Qt's debug output instead. Safe to call from any thread.
void WriteLog(int level, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The log file; the backup is this path followed by "2". Until set, the log
// goes next to the program (or into the data dir when that is read-only).
void SetLogFilePath(const QString &path);
QString LogFilePath();

// "void Speake::run()" -> "Speake::run"; "main.cpp" from a full source path.
std::string LogFunctionName(const char *prettyFunction);
const char *LogFileName(const char *path);

// Every log call starts with "[file(line):Class::function() ] ".
#define WLOG(level, format, ...)                                                                             \
    WriteLog((level), "[%s(%d):%s() ] " format, LogFileName(__FILE__), __LINE__,                             \
             LogFunctionName(__PRETTY_FUNCTION__).c_str() __VA_OPT__(, ) __VA_ARGS__)

// The same line under a file and function named by the caller: playback moved
// out of the tab classes keeps the names its lines always had, which shops'
// support scripts look for.
#define WLOG_AS(level, file, function, format, ...)                                                          \
    WriteLog((level), "[%s(%d):%s() ] " format, file, __LINE__, function __VA_OPT__(, ) __VA_ARGS__)
