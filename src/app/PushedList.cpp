#include "app/PushedList.h"

#include "common/AppPaths.h"
#include "common/XmlFile.h"
#include "modes/price/PriceEditRules.h"
#include "modes/price/PriceFile.h"
#include "modes/text/TextListFile.h"
#include "modes/timer/TaskEditRules.h"
#include "modes/timer/TimerFile.h"

#include <QDir>
#include <QStringDecoder>
#include <QTemporaryFile>

namespace PushedList {

namespace {

QString statusText(XmlFile::LoadResult status)
{
    switch (status) {
    case XmlFile::LoadResult::Ok:
        return {};
    case XmlFile::LoadResult::OpenFailed:
        return QStringLiteral("cannot be read");
    case XmlFile::LoadResult::ParseFailed:
        return QStringLiteral("not well-formed XML");
    case XmlFile::LoadResult::NoRoot:
        return QStringLiteral("holds no element");
    }
    return {};
}

QString checkFile(Mode mode, const QString &path)
{
    switch (mode) {
    case Mode::Text: {
        const TextListFile::Content content = TextListFile::read(path);
        if (content.status != XmlFile::LoadResult::Ok)
            return statusText(content.status);
        if (content.rows.isEmpty())
            return QStringLiteral("no rows");
        for (qsizetype i = 0; i < content.rows.size(); ++i) {
            if (content.rows[i].trimmed().isEmpty())
                return QStringLiteral("row %1 holds no text").arg(i + 1);
        }
        return {};
    }
    case Mode::Price: {
        const PriceFile::Content content = PriceFile::read(path);
        if (content.status != XmlFile::LoadResult::Ok)
            return statusText(content.status);
        if (content.records.isEmpty())
            return QStringLiteral("no rows");
        for (qsizetype i = 0; i < content.records.size(); ++i) {
            const PriceRecord &r = content.records[i];
            if (r.isText ? r.text.trimmed().isEmpty() : r.name.trimmed().isEmpty())
                return QStringLiteral("row %1 is neither a text nor goods with a price").arg(i + 1);
            // The shop's price editor takes no sign, exponent, "inf" or
            // thirty digits; neither does a list from the office.
            if (!r.isText && !PriceEditRules::isStorablePrice(r.price))
                return QStringLiteral("row %1 (%2) has a price the price editor does not take: \"%3\"")
                    .arg(i + 1)
                    .arg(r.name, r.price);
        }
        return {};
    }
    case Mode::Timer: {
        // The task reader turns any element into a task; a task is told
        // from the rows of the other lists by its start and end.
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement *root = nullptr;
        const XmlFile::LoadResult status = XmlFile::load(path, doc, &root);
        if (status != XmlFile::LoadResult::Ok)
            return statusText(status);
        int row = 0;
        for (const tinyxml2::XMLElement *e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
            ++row;
            if (XmlFile::attribute(e, "start").isEmpty() || XmlFile::attribute(e, "end").isEmpty())
                return QStringLiteral("task %1 has no start and end").arg(row);
            // Held to the task editor's rules, as if typed in the shop.
            const TaskEditRules::Problem problem =
                TaskEditRules::checkRecord(XmlFile::attribute(e, "title"), XmlFile::attribute(e, "start"),
                                           XmlFile::attribute(e, "end"), XmlFile::text(e));
            if (problem != TaskEditRules::Problem::None)
                return QStringLiteral("task %1 (%2) %3")
                    .arg(row)
                    .arg(XmlFile::attribute(e, "title"), TaskEditRules::reason(problem));
        }
        if (row == 0)
            return QStringLiteral("no tasks");
        // And the mode's own reader takes it.
        QList<TimerTask> tasks;
        return statusText(TimerFile::load(path, tasks));
    }
    }
    return QStringLiteral("unknown mode");
}

} // namespace

QString check(Mode mode, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("empty");
    if (bytes.size() > kMaxBytes)
        return QStringLiteral("larger than %1 bytes").arg(kMaxBytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    if (utf8.hasError())
        return QStringLiteral("not UTF-8 text");
    // The mode's reader takes a file; a scratch copy needs no care for power cuts.
    QTemporaryFile scratch;
    if (!scratch.open() || scratch.write(bytes) != bytes.size() || !scratch.flush())
        return QStringLiteral("cannot be checked: %1").arg(scratch.errorString());
    return checkFile(mode, scratch.fileName());
}

QString filePath(Mode mode)
{
    return QDir(AppPaths::dataDir()).absoluteFilePath(QStringLiteral("Chain/") + Modes::fileName(mode));
}

QString stateFilePath()
{
    return QDir(AppPaths::dataDir()).absoluteFilePath(QStringLiteral("Chain/applied.ini"));
}

QString keep(Mode mode, const QByteArray &bytes, QString *why)
{
    *why = check(mode, bytes);
    if (!why->isEmpty())
        return {};
    const QString path = filePath(mode);
    QString error;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !XmlFile::writeAtomic(path, bytes, &error)) {
        *why = QStringLiteral("cannot be kept in %1: %2").arg(path, error);
        return {};
    }
    return path;
}

} // namespace PushedList
