#include "AnnouncementLoop.h"

#include "common/WavHeader.h"
#include "speech/SpeechCache.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cmath>
#include <numbers>

AnnouncementLoop::AnnouncementLoop(double frequency, double seconds)
    : m_text(QStringLiteral("测试广播 %1 Hz").arg(frequency))
{
    const QString path = SpeechCache::filePath(m_text);
    QDir().mkpath(QFileInfo(path).path());
    const int samples = int(seconds * WavHeader::kSampleRate);
    QByteArray audio(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const double value = 0.3 * std::sin(2 * std::numbers::pi * frequency * i / WavHeader::kSampleRate);
        qToLittleEndian<qint16>(qint16(std::lround(value * 32767)), audio.data() + 2 * i);
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(WavHeader::make(quint32(audio.size())));
        file.write(audio);
    }
    connect(&m_worker, &Speake::ActionFinished, this, [this] {
        ++m_reports;
        speak();
    });
}

AnnouncementLoop::~AnnouncementLoop()
{
    m_worker.Stop();
    m_worker.wait();
}

void AnnouncementLoop::start()
{
    m_worker.start();
    speak();
}

void AnnouncementLoop::speak()
{
    m_worker.SpeakAudio(1, 0, m_text, true);
}
