#include "common/FileNotice.h"

#include <QDebug>

#include <atomic>

namespace {
std::atomic<FileNotice::Sink> g_sink{nullptr};
}

void FileNotice::setSink(Sink sink)
{
    g_sink = sink;
}

void FileNotice::warn(const char *file, int line, const char *function, const QString &message)
{
    if (const Sink sink = g_sink.load())
        sink(file, line, function, message);
    else
        qWarning().noquote() << message;
}
