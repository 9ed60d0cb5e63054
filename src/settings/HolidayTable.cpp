#include "settings/HolidayTable.h"

#include "common/AppPaths.h"
#include "common/XmlFile.h"
#include "log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace {
// Longer than any holiday; keeps a typing error in a hand-edited file from
// turning a year into holidays.
constexpr int kLongestHoliday = 31;

QString utf8Attribute(const tinyxml2::XMLElement *e, const char *name)
{
    const char *value = e->Attribute(name);
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

QDate isoDate(const QString &text)
{
    return QDate::fromString(text, Qt::ISODate);
}

int yearOf(const tinyxml2::XMLElement *e)
{
    QDate date = isoDate(utf8Attribute(e, "date"));
    if (!date.isValid())
        date = isoDate(utf8Attribute(e, "from"));
    return date.isValid() ? date.year() : 0;
}
} // namespace

QString HolidayTable::filePath()
{
    return QDir(AppPaths::dataDir()).absoluteFilePath(QStringLiteral("Holidays.xml"));
}

QString HolidayTable::shippedFile()
{
    const QString beside =
        QDir(AppPaths::programDir()).absoluteFilePath(QStringLiteral("../share/ostrevan/Holidays.xml"));
    if (QFileInfo::exists(beside))
        return QDir::cleanPath(beside);
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                  QStringLiteral("ostrevan/Holidays.xml"));
}

bool HolidayTable::load(const QString &path)
{
    m_days.clear();
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = nullptr;
    const XmlFile::LoadResult result = XmlFile::load(path, doc, &root);
    if (result != XmlFile::LoadResult::Ok) {
        if (result != XmlFile::LoadResult::OpenFailed)
            WLOG(LogError, "holiday file %s cannot be read", qUtf8Printable(path));
        return false;
    }
    for (const tinyxml2::XMLElement *e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const QString name = utf8Attribute(e, "name");
        if (!strcmp(e->Name(), "holiday")) {
            const QDate from = isoDate(utf8Attribute(e, "from"));
            QDate to = isoDate(utf8Attribute(e, "to"));
            if (!to.isValid())
                to = from;
            if (!from.isValid() || to < from || from.daysTo(to) > kLongestHoliday) {
                WLOG(LogWarning, "holiday file %s: holiday entry '%s' skipped (dates %s..%s)",
                     qUtf8Printable(path), qUtf8Printable(name), e->Attribute("from"), e->Attribute("to"));
                continue;
            }
            addHoliday(from, to, name);
        } else if (!strcmp(e->Name(), "workday")) {
            const QDate date = isoDate(utf8Attribute(e, "date"));
            if (!date.isValid()) {
                WLOG(LogWarning, "holiday file %s: workday entry '%s' skipped", qUtf8Printable(path),
                     qUtf8Printable(name));
                continue;
            }
            addWorkday(date, name);
        }
    }
    return true;
}

void HolidayTable::addHoliday(QDate from, QDate to, const QString &name)
{
    for (QDate d = from; d <= to; d = d.addDays(1))
        m_days.insert(d, {Kind::Holiday, name});
}

void HolidayTable::addWorkday(QDate date, const QString &name)
{
    m_days.insert(date, {Kind::MakeUpWorkday, name});
}

HolidayTable::Day HolidayTable::dayOf(QDate date) const
{
    return m_days.value(date);
}

QList<int> HolidayTable::years() const
{
    QList<int> out;
    for (auto it = m_days.cbegin(); it != m_days.cend(); ++it) {
        if (out.isEmpty() || out.last() != it.key().year())
            out.append(it.key().year());
    }
    return out;
}

bool HolidayTable::installOperatorCopy(const QString &shipped, const QString &target)
{
    if (!QFileInfo::exists(target)) {
        if (shipped.isEmpty() || !QFileInfo::exists(shipped))
            return false;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile in(shipped);
        QString error;
        if (!in.open(QIODevice::ReadOnly) || !XmlFile::writeAtomic(target, in.readAll(), &error)) {
            WLOG(LogError, "copy of holiday file %s to %s failed: %s", qUtf8Printable(shipped),
                 qUtf8Printable(target), qUtf8Printable(error));
            return false;
        }
        WLOG(LogInfo, "holiday file copied from %s", qUtf8Printable(shipped));
        return true;
    }
    if (shipped.isEmpty() || !QFileInfo::exists(shipped))
        return true;

    tinyxml2::XMLDocument mine;
    tinyxml2::XMLElement *myRoot = nullptr;
    if (XmlFile::load(target, mine, &myRoot) != XmlFile::LoadResult::Ok)
        return false; // the operator's file is theirs to mend; it is never replaced
    tinyxml2::XMLDocument theirs;
    tinyxml2::XMLElement *shippedRoot = nullptr;
    if (XmlFile::load(shipped, theirs, &shippedRoot) != XmlFile::LoadResult::Ok)
        return true;

    QSet<int> known;
    for (const tinyxml2::XMLElement *e = myRoot->FirstChildElement(); e; e = e->NextSiblingElement())
        known.insert(yearOf(e));
    QSet<int> added;
    for (const tinyxml2::XMLElement *e = shippedRoot->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const int year = yearOf(e);
        if (year == 0 || known.contains(year))
            continue;
        myRoot->InsertEndChild(e->DeepClone(&mine));
        added.insert(year);
    }
    if (added.isEmpty())
        return true;
    QString error;
    if (!XmlFile::writeAtomic(target, XmlFile::print(mine), &error)) {
        WLOG(LogError, "holiday file %s not updated: %s", qUtf8Printable(target), qUtf8Printable(error));
        return true;
    }
    QList<int> years(added.cbegin(), added.cend());
    std::sort(years.begin(), years.end());
    QStringList names;
    for (int y : years)
        names << QString::number(y);
    WLOG(LogInfo, "holiday file: years %s added from %s", qUtf8Printable(names.join(',')),
         qUtf8Printable(shipped));
    return true;
}
