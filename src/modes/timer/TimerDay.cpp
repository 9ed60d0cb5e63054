/*
 * Keeps, per day, how often each task has played and whether and when it ended, keyed by a hash of
 * the task's record, and mirrors this to an XML file. begin() switches days: it first writes any
 * held changes under the old date, then reloads whatever the file holds for the new one.
 * remember() updates memory and writes at once unless holdWrites() is in force; in that case the
 * final releaseWrites() writes. load() and save() are the file's two directions, and write() wraps
 * save() with a failure log that fires once.
 */
#include "modes/timer/TimerDay.h"

#include "common/XmlFile.h"
#include "log/Log.h"

#include <QCryptographicHash>
#include <QTime>

namespace {
const char *const kTimeFormat = "hh:mm:ss";
}

TimerDay::TimerDay(const QString &path) : m_path(path) {}

// The fields are joined with a separator character, then hashed to a hex MD5, so a key has a fixed
// length however long the text. Two identical rows differ only by occurrence: the upper gets 0 and
// the lower gets 1, so they get different keys.
QString TimerDay::keyOf(const TaskCells &cells, int occurrence)
{
    // The finished plays in the end cell are left out: they change as the task plays.
    const QString record = cells.startAttribute() + QChar(0x1f) + cells.endAttribute() + QChar(0x1f) +
                           cells.titleAttribute() + QChar(0x1f) + cells.contentData + QChar(0x1f) +
                           QString::number(occurrence);
    return QString::fromLatin1(QCryptographicHash::hash(record.toUtf8(), QCryptographicHash::Md5).toHex());
}

void TimerDay::begin(QDate date)
{
    // With the same date, memory is kept and the file is not read again.
    if (date == m_date)
        return;
    // What the day that ends has played is written under its own date.
    if (m_unwritten)
        write();
    // The held write above must run before m_date changes, because save() stamps the file with
    // m_date.
    m_date = date;
    m_tasks.clear();
    m_titles.clear();
    load();
}

void TimerDay::load()
{
    if (m_path.isEmpty())
        return;
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = nullptr;
    const XmlFile::LoadResult result = XmlFile::load(m_path, doc, &root);
    if (result != XmlFile::LoadResult::Ok) {
        if (result != XmlFile::LoadResult::OpenFailed)
            WLOG(LogWarning, "%s cannot be read; the timetable starts the day afresh",
                 qUtf8Printable(m_path));
        return;
    }
    // A file of another date is ignored, and memory stays as begin() cleared it.
    if (QDate::fromString(XmlFile::attribute(root, "date"), Qt::ISODate) != m_date)
        return;
    for (const tinyxml2::XMLElement *e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const QString key = XmlFile::attribute(e, "key");
        if (key.isEmpty())
            continue;
        Task task;
        // A stored count is held to the range 0 to 1000000 whatever the file says.
        task.plays = qBound(0, e->IntAttribute("plays", 0), 1000000);
        task.ended = XmlFile::isTrue(e, "ended");
        const QTime at = QTime::fromString(XmlFile::attribute(e, "endedAt"), QLatin1String(kTimeFormat));
        // A missing or unreadable endedAt gives -1, which save() then leaves out of the file.
        task.endedMs = at.isValid() ? at.msecsSinceStartOfDay() : -1;
        m_tasks.insert(key, task);
        m_titles.insert(key, XmlFile::attribute(e, "title"));
    }
}

void TimerDay::remember(const QString &key, const QString &title, const Task &task)
{
    // value() gives a default Task for an unknown key, so contains() is needed for a new key whose
    // task equals the default to still be stored.
    if (m_tasks.value(key) == task && m_tasks.contains(key))
        return;
    m_tasks.insert(key, task);
    m_titles.insert(key, title);
    if (m_path.isEmpty())
        return;
    if (m_holds > 0)
        m_unwritten = true;
    else
        write();
}

void TimerDay::holdWrites()
{
    ++m_holds;
}

void TimerDay::releaseWrites()
{
    // A release without a matching hold does nothing; only the release that brings the count to
    // zero writes.
    if (m_holds > 0 && --m_holds == 0 && m_unwritten)
        write();
}

void TimerDay::write()
{
    // This is cleared before saving, so a failed write is not retried by a later release, only by
    // the next change that reaches write().
    m_unwritten = false;
    const bool saved = save();
    if (!saved && !m_failing)
        WLOG(LogError, "write %s failed; a restart today may play finished tasks again",
             qUtf8Printable(m_path));
    m_failing = !saved;
}

bool TimerDay::save()
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = doc.NewElement("TimerDay");
    doc.InsertEndChild(root);
    XmlFile::setAttribute(root, "date", m_date.toString(Qt::ISODate));
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it) {
        tinyxml2::XMLElement *e = doc.NewElement("task");
        XmlFile::setAttribute(e, "key", it.key());
        XmlFile::setAttribute(e, "title", m_titles.value(it.key()));
        e->SetAttribute("plays", it->plays);
        XmlFile::setAttribute(e, "ended", it->ended ? QStringLiteral("true") : QStringLiteral("false"));
        if (it->endedMs >= 0)
            XmlFile::setAttribute(
                e, "endedAt",
                QTime::fromMSecsSinceStartOfDay(it->endedMs).toString(QLatin1String(kTimeFormat)));
        root->InsertEndChild(e);
    }
    return XmlFile::writeAtomic(m_path, XmlFile::print(doc));
}
