#include "SoundMeter.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>

QString SoundMeter::sinkName()
{
    return qEnvironmentVariable("OSTREVAN_TEST_SINK");
}

SoundMeter::~SoundMeter()
{
    if (m_recorder.state() != QProcess::NotRunning) {
        m_recorder.terminate();
        if (!m_recorder.waitForFinished(3000))
            m_recorder.kill();
        m_recorder.waitForFinished(3000);
    }
}

bool SoundMeter::start()
{
    connect(&m_recorder, &QProcess::readyReadStandardOutput, this, &SoundMeter::collect);
    m_recorder.start(QStringLiteral("parec"),
                     {QStringLiteral("-d"), sinkName() + QStringLiteral(".monitor"),
                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                      QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    if (!m_recorder.waitForStarted(5000))
        return false;
    // The monitor stays mute for a moment after a recorder connects.
    QElapsedTimer waited;
    waited.start();
    while (m_samples.empty() && waited.elapsed() < 5000)
        QTest::qWait(20);
    return !m_samples.empty();
}

double SoundMeter::level(int ms)
{
    // What the recorder delivered before now belongs to the past.
    collect();
    m_samples.clear();
    QTest::qWait(ms);
    collect();
    if (m_samples.empty())
        return -1;
    double sum = 0;
    for (qint16 s : m_samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(m_samples.size())) / 32768.0;
}

double SoundMeter::loudestUntil(double threshold, int timeoutMs, int sliceMs)
{
    QElapsedTimer waited;
    waited.start();
    double loudest = 0;
    do {
        loudest = std::max(loudest, level(sliceMs));
    } while (loudest <= threshold && waited.elapsed() < timeoutMs);
    return loudest;
}

bool SoundMeter::waitForQuiet(double threshold, int timeoutMs, int sliceMs)
{
    QElapsedTimer waited;
    waited.start();
    do {
        const double now = level(sliceMs);
        if (now >= 0 && now < threshold)
            return true;
    } while (waited.elapsed() < timeoutMs);
    return false;
}

double SoundMeter::levelBetween(double low, double high, int timeoutMs, int sliceMs)
{
    QElapsedTimer waited;
    waited.start();
    // Two slices in a row, so a level passed through on a ramp does not count.
    double now = -1;
    int inRange = 0;
    do {
        now = level(sliceMs);
        inRange = now > low && now < high ? inRange + 1 : 0;
        if (inRange == 2)
            break;
    } while (waited.elapsed() < timeoutMs);
    return now;
}

void SoundMeter::collect()
{
    m_partial += m_recorder.readAllStandardOutput();
    const qsizetype whole = m_partial.size() / 2;
    const size_t old = m_samples.size();
    m_samples.resize(old + size_t(whole));
    std::memcpy(m_samples.data() + old, m_partial.constData(), size_t(whole) * 2);
    m_partial.remove(0, whole * 2);
}
