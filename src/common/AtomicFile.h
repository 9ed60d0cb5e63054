#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file whole or not at all. The new content goes to a temporary
// file beside the target ("<name>.XXXXXX", QSaveFile's naming), is flushed
// and synced, and only then renamed over the target. Any failure on the way
// (no rights, a full disk, an unreadable source) removes the temporary file
// and leaves the target exactly as it was; `error` then tells why.
class AtomicFile
{
public:
    static bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);
    // Copies `source` over `target`; a missing source is a failure.
    static bool copy(const QString &source, const QString &target, QString *error = nullptr);
};
