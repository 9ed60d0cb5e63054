/*
 * Converts between timer.xml and the timetable. load() reads the file through XmlFile and turns
 * each child element into a TimerTask with taskFromRecord(), which uses readCondition() to tell a
 * delay or play count from a clock time. print() and save() go the other way: they turn the
 * table's TaskCells into the file's bytes and replace the file atomically. When no file can be
 * opened, load() hands back defaultTasks(); every other failure is logged and leaves the list
 * empty, and a malformed file is copied aside before it can be overwritten.
 */
#include "modes/timer/TimerFile.h"

#include "common/SystemCodec.h"
#include "log/Log.h"
#include "modes/timer/TaskPresets.h"

#include <QDir>
#include <QFileInfo>

namespace TimerFile {

namespace {

// "30s", "30s5" -> 30 seconds (or plays); "s" -> 0; anything else is a clock time.
bool readCondition(const QString &value, QTime &time, int &number)
{
    // Any 's' makes the value a number: only the part before it is parsed, in base 10. "30s5"
    // reads "30" and gives 30, while "s" or "xs" fail to parse and give 0. The return value tells
    // the caller which output was set.
    const int s = value.indexOf(QLatin1Char('s'));
    if (s >= 0) {
        bool ok = false;
        const int n = value.left(s).toInt(&ok, 10);
        number = ok ? n : 0;
        return false;
    }
    time = QTime::fromString(value, QStringLiteral("hh:mm"));
    return true;
}

} // namespace

TimerTask taskFromRecord(const QString &title, const QString &start, const QString &end, const QString &text)
{
    TimerTask task;
    // A start condition fills either startTime or timeAfterLastTask, and an end condition fills
    // either endTime or execTimes; the bool records which one.
    task.isStartTime = readCondition(start, task.startTime, task.timeAfterLastTask);
    task.isEndTime = readCondition(end, task.endTime, task.execTimes);
    // For the price marker title, the element's text is not taken as content.
    if (title == TaskCells::priceReportMarker()) {
        task.isPriceReport = true;
        task.title = title;
    } else {
        task.title = title;
        task.content = text;
    }
    return task;
}

QList<TimerTask> defaultTasks()
{
    TimerTask opening;
    opening.isStartTime = true;
    opening.startTime = QTime(7, 55);
    opening.execTimes = 2;
    opening.title = QStringLiteral("开始营业通知");
    opening.content = TaskPresets::openingNoticeText();

    // The price task's 5 is a delay, not a clock time. List order matters here because the delay
    // counts from the task above it.
    TimerTask prices;
    prices.timeAfterLastTask = 5;
    prices.isEndTime = true;
    prices.endTime = QTime(12, 0);
    prices.isPriceReport = true;
    prices.title = TaskCells::priceReportMarker();

    TimerTask closing;
    closing.isStartTime = true;
    closing.startTime = QTime(22, 0);
    closing.execTimes = 2;
    closing.title = QStringLiteral("下班通知");
    closing.content = TaskPresets::text(2);

    return {opening, prices, closing};
}

XmlFile::LoadResult load(const QString &path, QList<TimerTask> &tasks)
{
    // The list is cleared first, so every path except OpenFailed returns it empty.
    tasks.clear();
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = nullptr;
    const XmlFile::LoadResult result = XmlFile::load(path, doc, &root);
    switch (result) {
    case XmlFile::LoadResult::OpenFailed:
        // A first start has no timetable yet and takes the default tasks.
        WLOG(QFileInfo::exists(path) ? LogError : LogInfo, "open file failed, filename is %s",
             SystemCodec::toSystem(path).constData());
        tasks = defaultTasks();
        return result;
    case XmlFile::LoadResult::ParseFailed: {
        WLOG(LogError, "parse file(%s) failed: %s", SystemCodec::toSystem(path).constData(), doc.ErrorStr());
        // The table stays empty and the next edit saves it over the file:
        // keep the operator's damaged timetable where it can still be read.
        const QString copy = XmlFile::preserveDamaged(path);
        // An empty name means no copy was made, so there is nothing to report.
        if (!copy.isEmpty())
            WLOG(LogWarning, "kept the unreadable file as %s", SystemCodec::toSystem(copy).constData());
        return result;
    }
    case XmlFile::LoadResult::NoRoot:
        // An empty file is as unreadable as a malformed one; a well-formed file
        // without any element simply holds no tasks.
        if (doc.ErrorID() == tinyxml2::XML_ERROR_EMPTY_DOCUMENT)
            WLOG(LogError, "parse file(%s) failed: %s", SystemCodec::toSystem(path).constData(),
                 doc.ErrorStr());
        else
            WLOG(LogDebug, "no records");
        return result;
    case XmlFile::LoadResult::Ok:
        break;
    }

    // Element names are not checked: every child of the root becomes a task, in file order.
    for (const tinyxml2::XMLElement *record = root->FirstChildElement(); record;
         record = record->NextSiblingElement()) {
        tasks.append(taskFromRecord(XmlFile::attribute(record, "title"), XmlFile::attribute(record, "start"),
                                    XmlFile::attribute(record, "end"), XmlFile::text(record)));
    }
    return result;
}

QByteArray print(const QList<TaskCells> &rows)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = doc.NewElement("TimerRecords");
    doc.InsertEndChild(root);
    for (const TaskCells &row : rows) {
        tinyxml2::XMLElement *record = doc.NewElement("record");
        XmlFile::setAttribute(record, "title", row.titleAttribute());
        XmlFile::setAttribute(record, "start", row.startAttribute());
        XmlFile::setAttribute(record, "end", row.endAttribute());
        // A price task is written without text, matching taskFromRecord(), which ignores it on
        // reading.
        if (!row.isPriceTask())
            XmlFile::setText(record, row.contentData);
        root->InsertEndChild(record);
    }
    return XmlFile::print(doc);
}

bool save(const QString &path, const QList<TaskCells> &rows)
{
    const QString dir = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dir)) {
        WLOG(LogError, "create dir(%s) failed", SystemCodec::toSystem(dir).constData());
        return false;
    }
    QString error;
    // The error text from writeAtomic is only used for this log line; the caller sees just false.
    if (!XmlFile::writeAtomic(path, print(rows), &error)) {
        WLOG(LogError, "write config file(%s) failed: %s", SystemCodec::toSystem(path).constData(),
             SystemCodec::toSystem(error).constData());
        return false;
    }
    return true;
}

} // namespace TimerFile
