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

// Whether `bytes` is well-formed UTF-8 (an empty array is).
bool isUtf8(const QByteArray &bytes);

// Reads `bytes` as GB18030, the superset of GBK that Chinese Windows writes
// its files in. Sets `*ok` to false when they are not GB18030 either, or when
// this Qt has no such codec (built without ICU).
QString fromGb18030(const QByteArray &bytes, bool *ok);

// A file's text in UTF-8. Files brought from a Windows installation are in its
// code page (GBK) and have no declaration: UTF-8 is returned as it is; other
// bytes that read as GB18030 are returned in UTF-8 and `*fromWindows` is set;
// anything else is returned as it is.
QByteArray asUtf8(const QByteArray &bytes, bool *fromWindows = nullptr);
} // namespace SystemCodec

// Short form for log lines, which are written in the system code page too. A
// NUL inside the text is written as "\0", so that it does not end the line's
// text where it stands (the log escapes the other control characters).
inline QByteArray sys(const QString &text)
{
    QByteArray bytes = SystemCodec::toSystem(text);
    if (bytes.contains('\0'))
        bytes.replace(QByteArrayView("\0", 1), QByteArrayView("\\0"));
    return bytes;
}
