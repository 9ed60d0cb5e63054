#pragma once

#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>

#include <vector>

// Records a PulseAudio source (a sink's monitor) and measures how strongly
// given tones sound in it, so a test tells apart several sources of sound
// mixed on one sink by giving each its own frequency. It collects while the
// event loop runs; a recording ended by the server's death is started again
// with start().
class ToneMeter : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRate = 16000;

    ToneMeter(QString server, QString source);
    ~ToneMeter() override;

    // (Re)starts recording; true once the source delivers samples (within 5 s).
    bool start();
    void stop();
    // The amplitude (0..1 of full scale) of each of `frequencies` in what the
    // source plays during the next `ms`; empty when nothing was recorded.
    QList<double> amplitudes(int ms, const QList<double> &frequencies);

    // The amplitude of `frequency` in `samples` (Goertzel), 0..1 of full scale.
    static double toneAmplitude(const std::vector<qint16> &samples, double frequency);

private:
    void collect();

    QString m_server;
    QString m_source;
    QProcess m_recorder;
    std::vector<qint16> m_samples;
    QByteArray m_partial;
};
