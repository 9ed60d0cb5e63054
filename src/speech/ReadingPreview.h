#pragma once

#include <QObject>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// 试听 of the pronunciation list: toned syllables spoken as written by the
// local voice that the chosen voice stands for (a cloud voice's local voice
// of the same sex), at the settings' speed and volume, straight to the sound
// output on a thread of its own. Nothing goes into the speech cache or the
// history, and the announcements' queue is not touched.
class ReadingPreview : public QObject
{
    Q_OBJECT

public:
    explicit ReadingPreview(QObject *parent = nullptr);
    // Cuts a preview still sounding and waits for its thread.
    ~ReadingPreview() override;

    // The audio, 16 kHz mono; MSP_SUCCESS or the engine's error code.
    static int synthesise(const QStringList &syllables, std::vector<int16_t> *samples);

    // Starts speaking `syllables`, cutting a preview still sounding. False when
    // nothing can be synthesised.
    bool speak(const QStringList &syllables);
    bool isSpeaking() const;

signals:
    void finished();

private:
    void stop();

    std::jthread m_thread;
    std::atomic<bool> m_sounding{false};
    quint64 m_preview = 0; // the preview started last; GUI thread only
};
