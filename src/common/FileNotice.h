#pragma once

#include <QString>

// What the file readers of this folder have to tell the operator's log. The
// log sits in a layer above and installs itself here when it is linked in;
// until then (or in a program without it) the notices go to Qt's debug output.
class FileNotice
{
public:
    using Sink = void (*)(const char *file, int line, const char *function, const QString &message);

    static void setSink(Sink sink);
    static void warn(const char *file, int line, const char *function, const QString &message);
};
