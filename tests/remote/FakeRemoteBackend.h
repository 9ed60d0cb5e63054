#pragma once

#include "remote/RemoteBackend.h"

#include <QStringList>

// A stand-in for the program: records each call as a line, answers with
// `refusal` (empty: done) and changes its status as the calls ask.
class FakeRemoteBackend : public RemoteBackend
{
    Q_OBJECT

public:
    using RemoteBackend::RemoteBackend;

    QString announce(const QString &text, int repeat, const QString &source) override;
    QString control(Mode mode, ModeAction action) override;
    QString applyPlan(Mode mode, const QString &name) override;
    QString music(MusicAction action) override;
    QString setMusicVolume(int volume) override;
    RemoteStatus status() const override { return m_status; }

    QStringList calls;
    QString refusal;
    RemoteStatus m_status;
};
