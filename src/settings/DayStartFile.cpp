#include "settings/DayStartFile.h"

#include "common/AppPaths.h"
#include "common/XmlFile.h"
#include "log/Log.h"

#include <QDir>

namespace {
const char *const kTimeFormat = "hh:mm:ss";
}

QString DayStartFile::filePath()
{
    return QDir(AppPaths::dataDir()).absoluteFilePath(QStringLiteral("DayStart.xml"));
}

DayStartFile::State DayStartFile::load(const QString &path)
{
    State state;
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = nullptr;
    if (XmlFile::load(path, doc, &root) != XmlFile::LoadResult::Ok)
        return state;
    state.applied = QDate::fromString(XmlFile::attribute(root, "applied"), Qt::ISODate);
    state.at = QTime::fromString(XmlFile::attribute(root, "at"), QLatin1String(kTimeFormat));
    state.restored = XmlFile::isTrue(root, "restored");
    return state;
}

bool DayStartFile::save(const State &state, const QString &path)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = doc.NewElement("DayStart");
    doc.InsertEndChild(root);
    XmlFile::setAttribute(root, "applied", state.applied.toString(Qt::ISODate));
    XmlFile::setAttribute(root, "at", state.at.toString(QLatin1String(kTimeFormat)));
    XmlFile::setAttribute(root, "restored",
                          state.restored ? QStringLiteral("true") : QStringLiteral("false"));
    AppPaths::ensureDataDir();
    QString error;
    if (XmlFile::writeAtomic(path, XmlFile::print(doc), &error))
        return true;
    WLOG(LogError, "write %s failed: %s", qUtf8Printable(path), qUtf8Printable(error));
    return false;
}

bool DayStartFile::markRestored(const QString &path)
{
    State state = load(path);
    state.restored = true;
    return save(state, path);
}
