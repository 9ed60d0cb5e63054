#pragma once

#include "speech/Speake.h"

#include <QObject>
#include <QString>

#include <atomic>

// The speech worker announcing one text over and over, as the price list's
// loop does. The text's cached audio is a tone of its own frequency, so a
// ToneMeter tells the announcements apart from the music on the same sink.
// Needs the test's locations (TestLocations) to exist first.
class AnnouncementLoop : public QObject
{
    Q_OBJECT

public:
    AnnouncementLoop(double frequency, double seconds);
    ~AnnouncementLoop() override;

    void start();
    // Announcements finished so far.
    int reports() const { return m_reports; }

private:
    void speak();

    QString m_text;
    Speake m_worker;
    std::atomic<int> m_reports{0};
};
