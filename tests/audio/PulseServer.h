#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private PulseAudio server started the way scripts/with-sound.sh starts
// one (a null sink "ci" as the default, a dummy sink whenever no other is
// left), but as a child of the test, so the test can kill it and start it
// again on the same socket. Nothing else shares it.
class PulseServer
{
public:
    PulseServer();
    ~PulseServer();

    // "unix:<socket>", for PULSE_SERVER.
    QString address() const;
    // Starts the server and waits until it answers (false after 10 s).
    bool start();
    // Kills it at once (SIGKILL), as a crash would, and waits for it to go.
    void kill();
    // Runs pactl against it; its output in *out.
    bool pactl(const QStringList &arguments, QByteArray *out = nullptr) const;
    // The server's own messages, for a failure report.
    QByteArray log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_server;
};
