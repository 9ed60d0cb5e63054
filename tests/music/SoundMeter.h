#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

#include <vector>

// Listens to the monitor of the test sound server's null sink and measures how
// loud it is. The meter collects while the event loop runs, so timers and
// queued signals of the code under test keep working during a measurement.
class SoundMeter : public QObject
{
    Q_OBJECT

public:
    // The sink's name comes from OSTREVAN_TEST_SINK (set by with-sound.sh).
    static QString sinkName();

    ~SoundMeter() override;

    // Starts recording and waits until the monitor delivers samples.
    bool start();
    // RMS (0..1 of full scale) of what the sink plays during the next `ms`.
    double level(int ms);

private:
    void collect();

    QProcess m_recorder;
    std::vector<qint16> m_samples;
    QByteArray m_partial;
};
