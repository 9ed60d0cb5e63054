#pragma once

#include "audio/OutputRetry.h"
#include "music/GainRamp.h"
#include "music/MusicDecoder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class AudioOutput;
class QTimer;

// The music player's working half. It lives on the player's own thread, where
// it decodes the file and feeds a sound output in push mode from a short timer,
// so neither a slow disk nor the sound server can stall the GUI. Every call
// comes queued from MusicPlayer; every report goes back as a signal tagged with
// the serial number of the open() it belongs to.
//
// A track that cannot get an output when it starts is reported as failed, so
// the poll moves on. An output lost while a track plays (sound server gone,
// device removed) is not: the track keeps its place, the engine tries again
// with back-off (OutputRetry) and goes on from that place once the server
// answers; the outage and its end are logged once.
class MusicPlaybackEngine : public QObject
{
    Q_OBJECT

public:
    explicit MusicPlaybackEngine(QObject *parent = nullptr);
    ~MusicPlaybackEngine() override;

    void openFile(quint64 serial, const QString &path);
    void play();
    void pause();
    void setVolume(int left, int right);
    void setTrackGain(double db);
    void setDuck(double db);
    void close();
    // Releases the file and the sound output and ends the thread's event loop.
    void shutdown();

    // Audio kept queued in the output; also the delay before a volume change is heard.
    static constexpr int kBufferMs = 250;
    static constexpr int kFeedIntervalMs = 25;

signals:
    void opened(quint64 serial, const QString &path, qint64 lengthMs);
    void failed(quint64 serial, const QString &error);
    void ended(quint64 serial);

private:
    void feed();
    bool startOutput(QString *error);
    void stopOutput();
    void fail(const QString &error);
    // The output was lost in the middle of a track: drop it, keep the track.
    void loseOutput(const QString &why);
    // Tries for a new output when the back-off allows; true once there is one.
    bool reconnect();
    void noteOutputWorks();

    MusicDecoder m_decoder;
    std::unique_ptr<AudioOutput> m_output;
    OutputRetry m_retry;
    QString m_outputError; // why the output is missing, while it is
    bool m_active = false; // a track was started and has not ended or been closed
    QTimer *m_feedTimer;
    std::vector<qint16> m_buffer;
    qsizetype m_pendingOffset = 0; // bytes of m_buffer already accepted by the output
    qsizetype m_pendingBytes = 0;  // bytes of m_buffer decoded in all
    quint64 m_serial = 0;
    bool m_paused = false;
    bool m_eof = false;
    bool m_drainRequested = false;
    QElapsedTimer m_sinceEof;
    // The gains as they should be now: volume, track gain and duck together.
    void aimGains();

    int m_left = 100;
    int m_right = 100;
    double m_trackGainDb = 0.0;
    double m_duckDb = 0.0;
    // Every level change fades; a track starts at its level.
    GainRamp m_ramp;
    std::vector<float> m_decoded;
};
