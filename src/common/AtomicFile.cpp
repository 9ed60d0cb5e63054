#include "common/AtomicFile.h"

#include <QFile>
#include <QSaveFile>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

namespace {

bool discard(QSaveFile &file, const QString &why, QString *error)
{
    if (error)
        *error = why;
    // A cancelled commit removes the temporary file at once.
    file.cancelWriting();
    file.commit();
    return false;
}

// The data reaches the disk before the rename makes it the file, and a
// failure on the way discards it.
bool finish(QSaveFile &file, QString *error)
{
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return discard(file, file.errorString(), error);
#if defined(Q_OS_UNIX)
    if (::fsync(file.handle()) != 0 && errno != EINVAL)
        return discard(file, QString::fromLocal8Bit(strerror(errno)), error);
#endif
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// QSaveFile keeps small writes in a buffer and, at commit, renames the new
// file over the old one even when pushing that buffer out failed: on a full
// disk a list was replaced by an empty or cut file and commit reported
// success. So the file is opened unbuffered and every write goes straight to
// the system, where its failure is seen. A write that stops short (the disk
// filled up in its middle) is tried on, so that the next attempt fails with
// the system's reason.
constexpr QIODevice::OpenMode kWriteMode = QIODevice::WriteOnly | QIODevice::Unbuffered;

bool writeAll(QSaveFile &file, const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 n = file.write(data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

bool AtomicFile::write(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(kWriteMode)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!writeAll(file, bytes.constData(), bytes.size()))
        return discard(file, file.errorString(), error);
    return finish(file, error);
}

bool AtomicFile::copy(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = source + QStringLiteral(": ") + in.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!out.open(kWriteMode)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return discard(out, source + QStringLiteral(": ") + in.errorString(), error);
        if (n == 0)
            break;
        if (!writeAll(out, buffer, n))
            return discard(out, out.errorString(), error);
    }
    return finish(out, error);
}
