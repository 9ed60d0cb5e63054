#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// One program per user: the first start listens on a local socket in the
// user's runtime folder; a second start finds it there, hands over its
// request (show the window, maybe switch the timetable on) and exits. A
// socket left behind by a crashed program answers nobody and is taken over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // $XDG_RUNTIME_DIR/ostrevan.sock (Qt's runtime location where the
    // variable is not set).
    static QString defaultSocketPath();

    explicit SingleInstance(const QString &socketPath = defaultSocketPath(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // True: this is the first program, now listening. False: another program
    // runs and has been handed `request` (or could not be reached, which the
    // log tells); this one should exit.
    bool claim(const QStringList &request = {});

    QString socketPath() const { return m_path; }

signals:
    // A second start asked for this (its words, e.g. "show", "start-timer").
    void requested(QStringList request);

private:
    void readRequest();

    QString m_path;
    QLocalServer *m_server = nullptr;
};
