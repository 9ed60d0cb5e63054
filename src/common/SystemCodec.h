#pragma once

#include <QByteArray>
#include <QString>

// Every 8-bit string the program hands out or reads back (file contents, XML
// attribute values, paths given to C libraries, the cloud tool's tmp.txt) goes
// through the system code page: UTF-8 on Linux, the ANSI code page on Windows.
namespace SystemCodec {
QByteArray toSystem(const QString &text);
QString fromSystem(const QByteArray &bytes);
QString fromSystem(const char *bytes);
} // namespace SystemCodec

// Short form for log lines, which are written in the system code page too.
inline QByteArray sys(const QString &text)
{
    return SystemCodec::toSystem(text);
}
