#include "speech/CloudSetup.h"

#include "common/SystemCodec.h"
#include "speech/CloudTool.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString CloudSetup::parametersPath()
{
    return QDir::current().absoluteFilePath(QStringLiteral("conf/request_parameter.ini"));
}

QString CloudSetup::credentialsPath()
{
    return QDir::current().absoluteFilePath(QStringLiteral("conf/murrowin_auth.ini"));
}

QString CloudSetup::pathOf(Part part)
{
    switch (part) {
    case Part::Tool:
        return CloudTool::programPath();
    case Part::Parameters:
        return parametersPath();
    case Part::Credentials:
        return credentialsPath();
    }
    return {};
}

QList<CloudSetup::Part> CloudSetup::missing()
{
    QList<Part> parts;
    for (Part part : {Part::Tool, Part::Parameters, Part::Credentials}) {
        const QFileInfo file(pathOf(part));
        const bool usable = file.isFile() && (part == Part::Tool ? file.isExecutable() : file.isReadable());
        if (!usable)
            parts << part;
    }
    return parts;
}

QString CloudSetup::nameOf(Part part)
{
    switch (part) {
    case Part::Tool:
        return QStringLiteral("云端语音程序");
    case Part::Parameters:
        return QStringLiteral("请求参数文件");
    case Part::Credentials:
        return QStringLiteral("账号配置文件");
    }
    return {};
}

QString CloudSetup::describe(const QList<Part> &parts)
{
    QStringList lines;
    for (Part part : parts)
        lines << nameOf(part) + QStringLiteral("：") + QDir::toNativeSeparators(pathOf(part));
    return lines.join(QStringLiteral("\r\n"));
}

QByteArray CloudSetup::names(const QList<Part> &parts)
{
    QByteArrayList names;
    for (Part part : parts)
        names << SystemCodec::toSystem(QDir::toNativeSeparators(pathOf(part)));
    return names.join(", ");
}
