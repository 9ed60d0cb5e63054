#include "support/SmallDisk.h"

#include <QFile>
#include <QStorageInfo>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>
#endif

SmallDisk::SmallDisk(const QString &dir, int sizeKiB) : m_dir(dir)
{
#if defined(Q_OS_LINUX)
    if (geteuid() != 0) {
        m_whyNot =
            QStringLiteral("mounting a small tmpfs needs root; run the test as root to check full disks");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k,mode=0755";
    if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) != 0) {
        m_whyNot = QStringLiteral("cannot mount a tmpfs on %1: %2")
                       .arg(dir, QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    m_mounted = true;
#else
    Q_UNUSED(sizeKiB);
    m_whyNot = QStringLiteral("full disks are checked on Linux only (tmpfs)");
#endif
}

SmallDisk::~SmallDisk()
{
#if defined(Q_OS_LINUX)
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
#endif
}

QString SmallDisk::fillerPath() const
{
    return m_dir + QStringLiteral("/filler.bin");
}

bool SmallDisk::fill(qint64 leaveBytes)
{
    if (!m_mounted)
        return false;
    QFile filler(fillerPath());
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    // A partial last block may still have gone in; the disk is full now.
    filler.close();
    if (freeBytes() != 0)
        return false;
    if (leaveBytes > 0) {
        const qint64 pages = (leaveBytes + 4095) / 4096;
        if (!filler.resize(qMax<qint64>(0, filler.size() - pages * 4096)))
            return false;
    }
    return true;
}

void SmallDisk::release()
{
    QFile::remove(fillerPath());
}

qint64 SmallDisk::freeBytes() const
{
    QStorageInfo info(m_dir);
    info.refresh();
    return info.bytesAvailable();
}
