#include "modes/text/ExportCommands.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "modes/text/TextPlayState.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

QString ExportCommands::ffmpegProgram()
{
    const QFileInfo local(AppPaths::programDir() + QStringLiteral("/ffmpeg"));
    if (local.isFile() && local.isExecutable())
        return local.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QString ExportCommands::mixVolume(int musicVol, double trackGainDb)
{
    return QString::number(musicVol / 150.0 * std::pow(10.0, trackGainDb / 20.0), 'g', 6);
}

QStringList ExportCommands::convertArguments(const QString &in, const QString &out)
{
    return {QStringLiteral("-i"), in, out, QStringLiteral("-y")};
}

QStringList ExportCommands::mixArguments(const QString &in, const QString &music, const QString &volume,
                                         const QString &out)
{
    const QString graph = QStringLiteral("[0:a]aformat=sample_fmts=fltp:channel_layouts=stereo,volume=1.0,"
                                         "adelay=6000|6000[a0];"
                                         "[1:a]aformat=sample_fmts=fltp:channel_layouts=stereo,volume=") +
                          volume +
                          QStringLiteral(",adelay=100|100[a1];[a0][a1]amix=inputs=2:duration=first[aout]");
    return {QStringLiteral("-i"),
            in,
            QStringLiteral("-i"),
            music,
            QStringLiteral("-filter_complex"),
            graph,
            QStringLiteral("-map"),
            QStringLiteral("[aout]"),
            QStringLiteral("-ac"),
            QStringLiteral("2"),
            out,
            QStringLiteral("-y")};
}

QStringList ExportCommands::joinArguments(const QString &list, const QString &joined)
{
    return {QStringLiteral("-f"),
            QStringLiteral("concat"),
            QStringLiteral("-i"),
            list,
            QStringLiteral("-c"),
            QStringLiteral("copy"),
            joined,
            QStringLiteral("-y")};
}

QString ExportCommands::commandLine(const QString &program, const QStringList &arguments)
{
    auto quoted = [](QString a) {
        if (!a.isEmpty() && !a.contains(QRegularExpression(QStringLiteral("[\\s\"'\\\\|;&$`\\[\\]()<>*?]"))))
            return a;
        a.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        a.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QLatin1Char('"') + a + QLatin1Char('"');
    };
    QStringList parts{quoted(program.isEmpty() ? QStringLiteral("ffmpeg") : program)};
    for (const QString &a : arguments)
        parts << quoted(a);
    return parts.join(QLatin1Char(' '));
}

QString ExportCommands::cacheFileOf(const QString &rowText, const QString &cacheDir)
{
    const QByteArray content = SystemCodec::toSystem(TextPlayState::spokenContent(rowText));
    const QByteArray md5 = QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
    return cacheDir + QString::fromLatin1(md5) + QStringLiteral(".wav");
}
