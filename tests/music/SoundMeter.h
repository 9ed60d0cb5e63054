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
    // Listens in slices of `sliceMs` until one is louder than `threshold` or
    // `timeoutMs` pass; the loudest slice heard. For sound that comes after
    // work of unknown length (a synthesis on a busy machine).
    double loudestUntil(double threshold, int timeoutMs, int sliceMs = 100);
    // Listens in slices of `sliceMs` until one is quieter than `threshold`;
    // false when none is within `timeoutMs`.
    bool waitForQuiet(double threshold, int timeoutMs, int sliceMs = 100);
    // Listens in slices of `sliceMs` until two in a row lie between `low` and
    // `high` (a level the code under test reaches at a moment of its own, as
    // music ducked under an announcement); the second one's level, or the
    // last slice's when that does not happen within `timeoutMs`.
    double levelBetween(double low, double high, int timeoutMs, int sliceMs = 200);

private:
    void collect();

    QProcess m_recorder;
    std::vector<qint16> m_samples;
    QByteArray m_partial;
};
