#pragma once

#include <QByteArray>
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

    // The tool's exit codes, as it documents them.
    enum ExitCode : int {
        ExitOk = 0,
        ExitUsage = 1,        // bad command line
        ExitInput = 2,        // an ini file or tmp.txt missing, incomplete or unreadable
        ExitTransport = 3,    // no answer, broken transfer or its own time limit
        ExitErrorAnswers = 4, // the service answered with errors on every attempt
        ExitOutput = 5,       // the output file could not be written
    };

    // How a run ended.
    struct Outcome
    {
        enum class Kind {
            Exited,     // ended by itself; exitCode says how
            NoTextFile, // tmp.txt could not be written; the tool was not started
            NotStarted, // the tool is missing or cannot be run
            Crashed,    // killed by something other than this program
            TimedOut,   // still running after the time allowed, and ended
            Cancelled,  // ended because the speech worker is stopping
            Ended,      // ended by a cleaning of the cache
        };
        Kind kind = Kind::Exited;
        int exitCode = 0;
        QString toolMessage; // the tool's last line on its error output

        bool exitedCleanly() const { return kind == Kind::Exited && exitCode == ExitOk; }
        // Ended on purpose by this program: nothing the operator must hear of.
        bool endedHere() const { return kind == Kind::Cancelled || kind == Kind::Ended; }
    };

    // The tool's speed argument for a speed setting 0..10: speed × 0.2 − 0.9999
    // written like printf's "%g" (3 → "-0.3999", 5 → "0.0001").
    static QString speedArgument(int speed);
    // The tool's path: the program directory + "/murrowin".
    static QString programPath();
    // OUT_WAV VOICETYPE SPEED VOLUME.
    static QStringList arguments(const QString &wavPath, const QString &voiceName, int speed, int volume);

    // Writes `text` to tmp.txt, runs the tool with the current speed and volume
    // settings and waits for it to exit (at most timeoutMs()). A tool that
    // times out, is killed, fails, or is still running when `cancel` becomes
    // true is ended and its output removed: only a clean exit leaves a file.
    // While it runs its process id is in CloudToolRegistry.
    static Outcome synthesise(const QString &text, const QString &voiceName, const QString &wavPath,
                              const std::atomic<bool> *cancel = nullptr);

    // What went wrong, for the operator: one short Chinese clause. A clean
    // exit is described as one that brought no audio.
    static QString reason(const Outcome &outcome);
    // The same for the log, in English.
    static QByteArray logReason(const Outcome &outcome);

    // The time a run is allowed; kTimeoutMs unless set (0 restores it).
    static int timeoutMs();
    static void setTimeoutMs(int ms);
};
