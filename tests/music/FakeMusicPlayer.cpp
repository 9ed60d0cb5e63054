#include "FakeMusicPlayer.h"

#include <QTimer>

bool FakeMusicPlayer::open(const QString &path)
{
    calls << QStringLiteral("open ") + path;
    m_status = {};
    m_open = false;
    if (refused.contains(path)) {
        m_error = QStringLiteral("refused ") + path;
        return false;
    }
    m_open = true;
    if (failingLater.contains(path)) {
        QTimer::singleShot(0, this, [this, path] {
            m_open = false;
            m_status = {};
            m_error = QStringLiteral("cannot open ") + path;
            emit failed(m_error);
        });
    } else {
        QTimer::singleShot(0, this, [this, path] { emit opened(path, lengthMs()); });
    }
    return true;
}

bool FakeMusicPlayer::play()
{
    calls << QStringLiteral("play");
    if (!m_open)
        return false;
    m_status.playing = true;
    m_status.paused = false;
    return true;
}

bool FakeMusicPlayer::pause()
{
    calls << QStringLiteral("pause");
    if (!m_status.playing)
        return false;
    m_status.playing = false;
    m_status.paused = true;
    return true;
}

void FakeMusicPlayer::setVolume(int left, int right)
{
    calls << QStringLiteral("volume %1 %2").arg(left).arg(right);
    m_left = left;
    m_right = right;
}

void FakeMusicPlayer::close()
{
    calls << QStringLiteral("close");
    m_open = false;
    m_status = {};
}

void FakeMusicPlayer::endTrack()
{
    m_status = {};
    emit finished();
}
