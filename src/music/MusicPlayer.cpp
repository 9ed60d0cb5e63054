#include "music/MusicPlayer.h"

#include "log/Log.h"
#include "music/MusicPlaybackEngine.h"

#include <QThread>

#include <algorithm>

namespace {
// Tearing down the sound output takes milliseconds; a thread still busy after
// this long is stuck in the sound server and is left behind rather than
// holding up the exit.
constexpr int kShutdownWaitMs = 3000;
} // namespace

MusicPlayer::MusicPlayer(QObject *parent)
    : AbstractMusicPlayer(parent), m_thread(new QThread), m_engine(new MusicPlaybackEngine)
{
    m_thread->setObjectName(QStringLiteral("MusicPlayer"));
    m_engine->moveToThread(m_thread);
    connect(m_engine, &MusicPlaybackEngine::opened, this, &MusicPlayer::onOpened);
    connect(m_engine, &MusicPlaybackEngine::failed, this, &MusicPlayer::onFailed);
    connect(m_engine, &MusicPlaybackEngine::ended, this, &MusicPlayer::onEnded);
    m_thread->start();
}

MusicPlayer::~MusicPlayer()
{
    MusicPlaybackEngine *engine = m_engine;
    QMetaObject::invokeMethod(
        engine, [engine] { engine->shutdown(); }, Qt::QueuedConnection);
    if (m_thread->wait(kShutdownWaitMs)) {
        delete m_engine;
        delete m_thread;
    } else {
        WLOG(LogWarning, "music player thread did not stop within %d ms; left behind", kShutdownWaitMs);
        disconnect(m_engine, nullptr, this, nullptr);
    }
}

AbstractMusicPlayer::Status MusicPlayer::status() const
{
    Status status;
    status.playing = m_state == State::Playing;
    status.paused = m_state == State::Paused;
    return status;
}

bool MusicPlayer::open(const QString &path)
{
    ++m_serial;
    m_lengthMs = -1;
    if (path.isEmpty()) {
        m_error = QStringLiteral("no file name");
        m_state = State::Closed;
        return false;
    }
    m_error.clear();
    m_state = State::Stopped;
    MusicPlaybackEngine *engine = m_engine;
    const quint64 serial = m_serial;
    QMetaObject::invokeMethod(
        engine, [engine, serial, path] { engine->openFile(serial, path); }, Qt::QueuedConnection);
    return true;
}

bool MusicPlayer::play()
{
    if (m_state == State::Closed) {
        m_error = QStringLiteral("no music file is open");
        return false;
    }
    m_state = State::Playing;
    MusicPlaybackEngine *engine = m_engine;
    QMetaObject::invokeMethod(
        engine, [engine] { engine->play(); }, Qt::QueuedConnection);
    return true;
}

bool MusicPlayer::pause()
{
    if (m_state != State::Playing)
        return false;
    m_state = State::Paused;
    MusicPlaybackEngine *engine = m_engine;
    QMetaObject::invokeMethod(
        engine, [engine] { engine->pause(); }, Qt::QueuedConnection);
    return true;
}

void MusicPlayer::setVolume(int left, int right)
{
    m_left = std::clamp(left, 0, 100);
    m_right = std::clamp(right, 0, 100);
    MusicPlaybackEngine *engine = m_engine;
    QMetaObject::invokeMethod(
        engine, [engine, l = m_left, r = m_right] { engine->setVolume(l, r); }, Qt::QueuedConnection);
}

void MusicPlayer::setTrackGain(double db)
{
    MusicPlaybackEngine *engine = m_engine;
    QMetaObject::invokeMethod(
        engine, [engine, db] { engine->setTrackGain(db); }, Qt::QueuedConnection);
}

void MusicPlayer::setDuck(double db)
{
    MusicPlaybackEngine *engine = m_engine;
    QMetaObject::invokeMethod(
        engine, [engine, db] { engine->setDuck(db); }, Qt::QueuedConnection);
}

void MusicPlayer::close()
{
    // A new serial makes late reports of the old stream harmless.
    ++m_serial;
    m_state = State::Closed;
    m_lengthMs = -1;
    MusicPlaybackEngine *engine = m_engine;
    QMetaObject::invokeMethod(
        engine, [engine] { engine->close(); }, Qt::QueuedConnection);
}

void MusicPlayer::onOpened(quint64 serial, const QString &path, qint64 lengthMs)
{
    if (serial != m_serial)
        return;
    m_lengthMs = lengthMs;
    emit opened(path, lengthMs);
}

void MusicPlayer::onFailed(quint64 serial, const QString &error)
{
    if (serial != m_serial)
        return;
    m_error = error;
    m_state = State::Closed;
    emit failed(error);
}

void MusicPlayer::onEnded(quint64 serial)
{
    if (serial != m_serial || m_state != State::Playing)
        return;
    m_state = State::Stopped;
    emit finished();
}
