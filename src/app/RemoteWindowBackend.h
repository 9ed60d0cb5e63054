#pragma once

#include "history/PlayRecord.h"
#include "remote/RemoteBackend.h"

#include <QDateTime>
#include <QList>
#include <QString>

class Ostrevan;
class QTimer;

// The phone remote's way into the main window: the window's pages, speech
// worker, music and history behind RemoteBackend. A phone's announcement
// takes the head office's path (ShopLink): right after the item playing, the
// music lowered.
class RemoteWindowBackend : public RemoteBackend
{
    Q_OBJECT

public:
    explicit RemoteWindowBackend(Ostrevan *window);

    QString announce(const QString &text, int repeat, const QString &source) override;
    QString control(Mode mode, ModeAction action) override;
    QString applyPlan(Mode mode, const QString &name) override;
    QString music(MusicAction action) override;
    QString setMusicVolume(int volume) override;
    RemoteStatus status() const override;

private:
    void recorded(const PlayRecord &record);
    // What the pages show that no signal announces, compared every poll.
    QString fingerprint() const;
    void poll();

    Ostrevan *m_window;
    QTimer *m_poll;
    QString m_lastFingerprint;
    QString m_speaking;
    QString m_notice;
    QList<PlayRecord> m_history; // today's last rows
};
