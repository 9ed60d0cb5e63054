#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

// The cloud speech tool, a separate program next to ostrevan: it reads the text
// from tmp.txt in the current directory and writes one WAV file.
class CloudTool
{
public:
    // The tool gets this long to finish a text.
    static constexpr int kTimeoutMs = 12000;

    // The tool's speed argument for a speed setting 0..10: speed × 0.2 − 0.9999
    // written like printf's "%g" (3 → "-0.3999", 5 → "0.0001").
    static QString speedArgument(int speed);
    // The tool's path: the program directory + "/murrowin".
    static QString programPath();
    // OUT_WAV VOICETYPE SPEED VOLUME.
    static QStringList arguments(const QString &wavPath, const QString &voiceName, int speed, int volume);

    // Writes `text` to tmp.txt, runs the tool with the current speed and volume
    // settings and waits for it to exit (at most kTimeoutMs). A tool that times
    // out, is killed, or is still running when `cancel` becomes true is ended
    // and its partial output removed. While it runs its process id is in
    // CloudToolRegistry. True when the tool exited by itself.
    static bool synthesise(const QString &text, const QString &voiceName, const QString &wavPath,
                           const std::atomic<bool> *cancel = nullptr);
};
