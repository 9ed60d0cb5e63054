#pragma once

#include <QString>

// A small tmpfs mounted over a folder for the lifetime of the object, so that
// a test can fill it and see every write fail as on a full disk. Mounting
// needs root (and Linux); when it cannot be done, mounted() is false and
// whyNot() says why, for the test to skip with that message.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &dir, int sizeKiB = 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }

    // Fills the disk with a filler file until no byte more fits, then frees
    // `leaveBytes` (whole pages) of it again. False if the disk did not fill.
    bool fill(qint64 leaveBytes = 0);
    // Removes the filler: the disk has room again.
    void release();
    qint64 freeBytes() const;
    QString fillerPath() const;

private:
    QString m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};
