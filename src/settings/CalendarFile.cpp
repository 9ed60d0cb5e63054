#include "settings/CalendarFile.h"

#include "common/AppPaths.h"
#include "common/XmlFile.h"
#include "core/Mode.h"
#include "log/Log.h"
#include "settings/DayCalendar.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {
// The attribute of each mode's plan, indexed by Mode.
const char *const kModeAttributes[] = {"text", "price", "timer"};

QDate dateAttribute(const tinyxml2::XMLElement *e, const char *name)
{
    return QDate::fromString(XmlFile::attribute(e, name), Qt::ISODate);
}
} // namespace

QString CalendarFile::filePath()
{
    return QDir(AppPaths::dataDir()).absoluteFilePath(QStringLiteral("Calendar.xml"));
}

bool CalendarFile::exists(const QString &path)
{
    return QFileInfo(path).isFile();
}

bool CalendarFile::load(DayCalendar &calendar, const QString &path)
{
    calendar = DayCalendar();
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = nullptr;
    switch (XmlFile::load(path, doc, &root)) {
    case XmlFile::LoadResult::OpenFailed:
        return !QFileInfo::exists(path);
    case XmlFile::LoadResult::ParseFailed:
    case XmlFile::LoadResult::NoRoot: {
        WLOG(LogError, "calendar file %s cannot be read", qUtf8Printable(path));
        const QString copy = XmlFile::preserveDamaged(path);
        if (!copy.isEmpty())
            WLOG(LogWarning, "damaged file kept as %s", qUtf8Printable(copy));
        return false;
    }
    case XmlFile::LoadResult::Ok:
        break;
    }
    for (const tinyxml2::XMLElement *e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const char *tag = e->Name();
        if (!strcmp(tag, "daySet")) {
            DayCalendar::DaySet set;
            set.name = XmlFile::attribute(e, "name");
            for (Mode mode : Modes::kAll)
                set.plans[size_t(mode)] = XmlFile::attribute(e, kModeAttributes[size_t(mode)]);
            if (!set.name.isEmpty())
                calendar.daySets.append(set);
        } else if (!strcmp(tag, "weekday")) {
            const int day = e->IntAttribute("day", 0);
            if (day >= 1 && day <= 7)
                calendar.weekdays[size_t(day - 1)] = XmlFile::attribute(e, "daySet");
        } else if (!strcmp(tag, "holidays")) {
            calendar.holidayDaySet = XmlFile::attribute(e, "daySet");
        } else if (!strcmp(tag, "exception")) {
            DayCalendar::Exception x;
            x.from = dateAttribute(e, "from");
            x.to = dateAttribute(e, "to");
            if (!x.to.isValid())
                x.to = x.from;
            x.daySet = XmlFile::attribute(e, "daySet");
            x.note = XmlFile::attribute(e, "note");
            if (x.from.isValid())
                calendar.exceptions.append(x);
        }
    }
    return true;
}

bool CalendarFile::save(const DayCalendar &calendar, const QString &path)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = doc.NewElement("Calendar");
    doc.InsertEndChild(root);
    for (const DayCalendar::DaySet &set : calendar.daySets) {
        tinyxml2::XMLElement *e = doc.NewElement("daySet");
        XmlFile::setAttribute(e, "name", set.name);
        for (Mode mode : Modes::kAll)
            XmlFile::setAttribute(e, kModeAttributes[size_t(mode)], set.plans[size_t(mode)]);
        root->InsertEndChild(e);
    }
    for (int day = 1; day <= 7; ++day) {
        tinyxml2::XMLElement *e = doc.NewElement("weekday");
        e->SetAttribute("day", day);
        XmlFile::setAttribute(e, "daySet", calendar.weekdays[size_t(day - 1)]);
        root->InsertEndChild(e);
    }
    tinyxml2::XMLElement *holidays = doc.NewElement("holidays");
    XmlFile::setAttribute(holidays, "daySet", calendar.holidayDaySet);
    root->InsertEndChild(holidays);
    for (const DayCalendar::Exception &x : calendar.exceptions) {
        tinyxml2::XMLElement *e = doc.NewElement("exception");
        XmlFile::setAttribute(e, "from", x.from.toString(Qt::ISODate));
        XmlFile::setAttribute(e, "to", (x.to.isValid() ? x.to : x.from).toString(Qt::ISODate));
        XmlFile::setAttribute(e, "daySet", x.daySet);
        XmlFile::setAttribute(e, "note", x.note);
        root->InsertEndChild(e);
    }
    AppPaths::ensureDataDir();
    QString error;
    if (XmlFile::writeAtomic(path, XmlFile::print(doc), &error))
        return true;
    WLOG(LogError, "write calendar file(%s) failed: %s", qUtf8Printable(path), qUtf8Printable(error));
    return false;
}
