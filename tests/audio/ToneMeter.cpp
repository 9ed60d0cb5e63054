#include "ToneMeter.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <cstring>
#include <numbers>

ToneMeter::ToneMeter(QString server, QString source)
    : m_server(std::move(server)), m_source(std::move(source))
{
    connect(&m_recorder, &QProcess::readyReadStandardOutput, this, &ToneMeter::collect);
}

ToneMeter::~ToneMeter()
{
    stop();
}

bool ToneMeter::start()
{
    stop();
    m_samples.clear();
    m_partial.clear();
    m_recorder.start(QStringLiteral("parec"),
                     {QStringLiteral("--server=") + m_server, QStringLiteral("-d"), m_source,
                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
                      QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    if (!m_recorder.waitForStarted(5000))
        return false;
    // A monitor stays mute for a moment after a recorder connects.
    QElapsedTimer waited;
    waited.start();
    while (m_samples.empty() && waited.elapsed() < 5000 && m_recorder.state() == QProcess::Running)
        QTest::qWait(20);
    return !m_samples.empty();
}

void ToneMeter::stop()
{
    if (m_recorder.state() == QProcess::NotRunning)
        return;
    m_recorder.kill();
    m_recorder.waitForFinished(3000);
}

QList<double> ToneMeter::amplitudes(int ms, const QList<double> &frequencies)
{
    collect();
    m_samples.clear(); // what came before now belongs to the past
    QTest::qWait(ms);
    collect();
    QList<double> result;
    if (m_samples.empty())
        return result;
    for (double f : frequencies)
        result << toneAmplitude(m_samples, f);
    return result;
}

double ToneMeter::toneAmplitude(const std::vector<qint16> &samples, double frequency)
{
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / kRate);
    double s1 = 0;
    double s2 = 0;
    for (qint16 sample : samples) {
        const double s = sample / 32768.0 + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(std::max(0.0, power)) / double(samples.size());
}

void ToneMeter::collect()
{
    m_partial += m_recorder.readAllStandardOutput();
    const qsizetype whole = m_partial.size() / 2;
    const size_t old = m_samples.size();
    m_samples.resize(old + size_t(whole));
    std::memcpy(m_samples.data() + old, m_partial.constData(), size_t(whole) * 2);
    m_partial.remove(0, whole * 2);
}
