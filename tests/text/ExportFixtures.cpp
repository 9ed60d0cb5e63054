#include "ExportFixtures.h"

#include "common/AppPaths.h"
#include "common/WavHeader.h"
#include "modes/text/ExportCommands.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <cmath>

namespace ExportFixtures {

void writeTone(const QString &path, int ms)
{
    const int samples = ms * 16;
    QByteArray data(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        const auto v = qint16(8000 * std::sin(2 * M_PI * 440.0 * i / 16000.0));
        qToLittleEndian<qint16>(v, data.data() + 2 * i);
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(WavHeader::make(uint32_t(data.size())));
    f.write(data);
}

QString playRow(const QString &rowText, int ms)
{
    const QString path = ExportCommands::cacheFileOf(rowText, AppPaths::cacheDir());
    writeTone(path, ms);
    return path;
}

QString makeMusic(const QString &path, int seconds)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {"-v", "error", "-f", "lavfi", "-i",
             QStringLiteral("sine=frequency=330:sample_rate=44100:duration=%1").arg(seconds), "-ac", "2",
             path, "-y"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("cannot make music: %s", p.readAllStandardError().constData());
    return path;
}

void writeScript(const QString &path, const QString &body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

void installRecordingFfmpeg(const QString &programDir, const QString &logPath)
{
    QString quotedLog = logPath;
    quotedLog.replace('\'', "'\\''");
    writeScript(programDir + "/ffmpeg",
                QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '%1'\n"
                               "echo -- >> '%1'\n"
                               "exec /usr/bin/ffmpeg \"$@\"")
                    .arg(quotedLog));
}

Probe probe(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration:stream=channels",
                                        "-of", "default=noprint_wrappers=1", path});
    Probe result;
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return result;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("duration="))
            result.seconds = line.mid(9).toDouble();
        else if (line.startsWith("channels="))
            result.channels = line.mid(9).toInt();
    }
    return result;
}

} // namespace ExportFixtures
