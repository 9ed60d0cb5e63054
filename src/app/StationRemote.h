#pragma once

#include "history/PlayRecord.h"
#include "remote/RemoteBackend.h"

#include <QList>
#include <QString>

class QTimer;
class RemoteService;
class Station;

// The phone remote's way into the station: its lists, music, speech and
// history behind RemoteBackend. A phone's announcement takes the head
// office's path: right after the item playing, the music lowered. Widget-free,
// so a station without a window serves the phones as well.
class StationRemote : public RemoteBackend
{
    Q_OBJECT

public:
    explicit StationRemote(Station *station);

    // The phone remote of `station`, owned by it, started when the settings
    // switch it on.
    static RemoteService *serve(Station &station);

    QString announce(const QString &text, int repeat, const QString &source) override;
    QString control(Mode mode, ModeAction action) override;
    QString applyPlan(Mode mode, const QString &name) override;
    QString music(MusicAction action) override;
    QString setMusicVolume(int volume) override;
    RemoteStatus status() const override;

private:
    void recorded(const PlayRecord &record);
    // What no signal announces (the music player's state, the saved plans),
    // compared every poll.
    QString fingerprint() const;
    void poll();

    Station *m_station;
    QTimer *m_poll;
    QString m_lastFingerprint;
    QString m_speaking;
    QString m_notice;
    QList<PlayRecord> m_history; // today's last rows
};
