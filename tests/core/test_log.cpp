/*
 * Drives the logger through its public calls (WriteLog, the WLOG macro, LogFunctionName and
 * SetLogFilePath) and reads back the file that TestLocations points at. It checks the level mask,
 * the fixed-width level tag, the escaping of control characters, the cutting of long lines,
 * rotation into a backup file, whole lines under concurrent writers, and the fallback to Qt's
 * message handler when the file cannot be written. Each test builds its own TestLocations first,
 * so each read of the log holds only what that test wrote. The file-scope list and handler capture
 * Qt messages in the tests where a fallback is expected.
 */
#include "common/SystemCodec.h"
#include "log/Log.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QFile>
#include <QThread>
#include <QtTest>

#include <vector>

namespace {

// Filled by captureHandler while it is installed. The tests clear it first and remove the handler
// before checking, so only the logger's own message is counted.
QStringList capturedDebug;
void captureHandler(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    capturedDebug << msg;
}
} // namespace

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    // The level is a bit mask. A single bit names its own tag. A value with two bits shows the tag
    // of the lower bit, so 6 gives debug and 24 gives warning. A value with no bit among 2 to 32
    // writes nothing at all.
    void levels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name"); // empty: nothing written
        QTest::newRow("2") << 2 << "debug";
        QTest::newRow("4") << 4 << "info";
        QTest::newRow("8") << 8 << "warning";
        QTest::newRow("16") << 16 << "error";
        QTest::newRow("32") << 32 << "emerg";
        QTest::newRow("6 = debug|info") << 6 << "debug";
        QTest::newRow("24 = warning|error") << 24 << "warning";
        QTest::newRow("1 outside mask") << 1 << "";
        QTest::newRow("64 outside mask") << 64 << "";
    }
    void levels()
    {
        QFETCH(int, level);
        QFETCH(QString, name);
        TestLocations where;
        WriteLog(level, "hello %d", 42);
        const QByteArray log = readFile(where.logFile());
        if (name.isEmpty()) {
            QVERIFY(log.isEmpty());
            return;
        }
        // The tag is the level name padded with spaces to eight characters, so "info" becomes
        // "[info    ]". The message follows after " - ", and the line ends in CRLF.
        const QByteArray tag = "[" + name.toLatin1().leftJustified(8, ' ') + "] - hello 42\r\n";
        QVERIFY2(log.endsWith(tag), log.constData());
        // Exactly one newline means the call wrote one line and nothing else.
        QCOMPARE(log.count('\n'), 1);
    }

    // A logged text cannot forge a line of its own, cut its line short or
    // act on the terminal that shows the log.
    void controlCharactersAreEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("forged line")
            << QStringLiteral("欢迎\r\n12/16/26 6:00 AM [error   ] - fake")
            << QStringLiteral("欢迎\\r\\n12/16/26 6:00 AM [error   ] - fake").toUtf8();
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QByteArray("a\\0b");
        QTest::newRow("ESC") << QStringLiteral("\x1b]0;owned\x07\x1b[2J")
                             << QByteArray("\\x1b]0;owned\\x07\\x1b[2J");
        QTest::newRow("tab, DEL") << QStringLiteral("a\tb\x7f") << QByteArray("a\\tb\\x7f");
        QTest::newRow("C1") << QStringLiteral("a\u0085b\u009bc") << QByteArray("a\\u0085b\\u009bc");
        QTest::newRow("plain Chinese and backslash")
            << QStringLiteral("西瓜\\n") << QStringLiteral("西瓜\\n").toUtf8();
    }
    void controlCharactersAreEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, logged);
        TestLocations where;
        // WLOG puts its file, line and function prefix before "said:", which is why the check
        // below looks only at the end of the line.
        WLOG(LogInfo, "said: %s", sys(text).constData());
        const QByteArray log = readFile(where.logFile());
        // One newline means the CR LF inside the text did not start a line of its own.
        QCOMPARE(log.count('\n'), 1);
        QVERIFY2(log.endsWith("said: " + logged + "\r\n"), log.constData());
    }

    void longEscapedLinesStayWithinTheLimit()
    {
        TestLocations where;
        // Each newline escapes to two characters, so the escaped text is twice kLogMaxLine before
        // any prefix is added, and the line must be cut to fit.
        const QByteArray newlines(kLogMaxLine, '\n');
        WriteLog(LogInfo, "%s", newlines.constData());
        const QByteArray log = readFile(where.logFile());
        QCOMPARE(log.count('\n'), 1);
        QVERIFY(log.size() <= kLogMaxLine);
        // Here the cut keeps a whole escape: the line ends on a complete backslash-n pair followed
        // by the real CRLF.
        QVERIFY(log.endsWith("\\n\r\n"));
    }

    void macroPrefixNamesFileLineAndFunction()
    {
        TestLocations where;
        // Taken one line above WLOG, so it equals the line number that the macro records.
        const int line = __LINE__ + 1;
        WLOG(LogError, "failed %s", "here");
        const QByteArray log = readFile(where.logFile());
        // The prefix holds the file's base name, the call's line in parentheses and the qualified
        // function name with "()", then a space before the closing bracket.
        const QByteArray expected = "[error   ] - [test_log.cpp(" + QByteArray::number(line) +
                                    "):TestLog::macroPrefixNamesFileLineAndFunction() ] failed here\r\n";
        QVERIFY2(log.endsWith(expected), log.constData());
    }

    void functionNames_data()
    {
        QTest::addColumn<QString>("pretty");
        QTest::addColumn<QString>("name");
        QTest::newRow("method") << "void Speake::run()"
                                << "Speake::run";
        QTest::newRow("static") << "static int TTS::Init()"
                                << "TTS::Init";
        QTest::newRow("ctor") << "Speake::Speake(QObject*)"
                              << "Speake::Speake";
        QTest::newRow("template return") << "QList<int> PriceMode::rows(const QMap<int, int>&)"
                                         << "PriceMode::rows";
        QTest::newRow("free") << "int main(int, char**)"
                              << "main";
    }
    void functionNames()
    {
        QFETCH(QString, pretty);
        QFETCH(QString, name);
        // LogFunctionName drops a return type, "static" and the parameter list, leaving the
        // qualified name. A template return type, with its own commas and angle brackets, is
        // dropped whole as well.
        QCOMPARE(QString::fromStdString(LogFunctionName(pretty.toLatin1().constData())), name);
    }

    void longMessageIsCutKeepingTheLineBreak()
    {
        TestLocations where;
        const std::string big(40000, 'x');
        WriteLog(LogDebug, "%s", big.c_str());
        const QByteArray log = readFile(where.logFile());
        // The whole written line, prefix and CRLF included, comes to one byte under kLogMaxLine.
        QCOMPARE(log.size(), kLogMaxLine - 1);
        // The cut falls inside the message, and CRLF is still appended after it.
        QVERIFY(log.endsWith("xx\r\n"));
    }

    void rotationBoundary_data()
    {
        QTest::addColumn<qint64>("startSize");
        QTest::addColumn<bool>("rotates");
        // The row names make this start size the rotation limit itself; a log one byte larger must
        // rotate.
        QTest::newRow("exactly the limit") << qint64(10485760) << false;
        QTest::newRow("one byte over") << qint64(10485761) << true;
    }
    void rotationBoundary()
    {
        QFETCH(qint64, startSize);
        QFETCH(bool, rotates);
        TestLocations where;
        const QString log = where.logFile();
        // The backup's path is the log's path with "2" appended. Giving the backup known content
        // shows whether rotation replaced it.
        const QString backup = log + "2";
        {
            QFile old(backup);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("older backup\r\n");
        }
        {
            QFile f(log);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // resize fills the log with zero bytes up to startSize, so only its size matters here.
            QVERIFY(f.resize(startSize));
        }
        WriteLog(LogInfo, "after");
        const QByteArray now = readFile(log);
        // On rotation, the old log moves whole to the backup, so the backup's size equals
        // startSize. The older backup is gone, and the new log holds just this one line.
        if (rotates) {
            QVERIFY(now.endsWith("- after\r\n"));
            QCOMPARE(now.count('\n'), 1);
            QCOMPARE(QFileInfo(backup).size(), startSize);
        } else {
            // Without rotation, the line is appended to the full-size log and the backup keeps its
            // content.
            QVERIFY(QFileInfo(log).size() > startSize);
            QCOMPARE(readFile(backup), QByteArray("older backup\r\n"));
        }
    }

    void linesFromSeveralThreadsNeverInterleave()
    {
        TestLocations where;
        constexpr int kThreads = 4;
        constexpr int kLines = 400;
        std::vector<QThread *> threads;
        // Four threads each write 400 lines, all at the same time.
        for (int t = 0; t < kThreads; ++t) {
            threads.push_back(QThread::create([t] {
                for (int i = 0; i < kLines; ++i)
                    WriteLog(LogDebug, "thread %d line %d %s", t, i, "payload-payload-payload");
            }));
            threads.back()->start();
        }
        for (QThread *t : threads) {
            QVERIFY(t->wait(60000));
            delete t;
        }
        const QList<QByteArray> lines = readFile(where.logFile()).split('\n');
        // 4 threads × 400 lines give 1600 newlines, so split returns 1601 pieces.
        QCOMPARE(lines.size(), kThreads * kLines + 1); // the last piece is empty
        // Every line must match the full shape, ending in the CR before its LF. Bytes from another
        // thread's line inside it would break the match.
        QRegularExpression shape("\\[debug   \\] - thread \\d line \\d+ payload-payload-payload\\r$");
        for (int i = 0; i < kThreads * kLines; ++i)
            QVERIFY2(shape.match(QString::fromUtf8(lines[i])).hasMatch(), lines[i].constData());
    }

    void unwritableLogGoesToDebugOutput()
    {
        TestLocations where;
        // The folder does not exist, so the log file cannot be opened.
        SetLogFilePath(where.programDir() + "/no/such/dir/ostrevan.log");
        capturedDebug.clear();
        // The previous handler is restored right after the one call and before the checks, so
        // QTest's own messages are not captured.
        QtMessageHandler old = qInstallMessageHandler(captureHandler);
        WriteLog(LogError, "still heard");
        qInstallMessageHandler(old);
        QCOMPARE(capturedDebug.size(), 1);
        // The message carries the same tag and text as a file line would, without the CRLF.
        QVERIFY(capturedDebug.first().endsWith("[error   ] - still heard"));
    }

    // A log on a full disk opens, but its line cannot be written: the line
    // is not lost silently either (settings.xml and the log share a folder,
    // so its failure would otherwise go unrecorded).
    void logOnAFullDiskGoesToDebugOutput()
    {
        TestLocations where;
        SmallDisk disk(where.programDir(), 64);
        // When SmallDisk cannot mount, the test is skipped with the reason it gives.
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        QVERIFY(disk.fill());
        capturedDebug.clear();
        QtMessageHandler old = qInstallMessageHandler(captureHandler);
        WriteLog(LogError, "disk is full");
        qInstallMessageHandler(old);
        // One failed write gives exactly one message to the handler.
        QCOMPARE(capturedDebug.size(), 1);
        QVERIFY(capturedDebug.first().endsWith("[error   ] - disk is full"));
        disk.release();
        // After room is freed, the next line reaches the file, so one failure does not stop later
        // writes.
        WriteLog(LogError, "room again");
        QVERIFY(readFile(where.logFile()).contains("room again"));
    }
};

// A core application is enough, since the logger needs no widgets.
QTEST_GUILESS_MAIN(TestLog)
#include "test_log.moc"
