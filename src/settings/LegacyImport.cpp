#include "settings/LegacyImport.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "common/XmlFile.h"
#include "log/Log.h"
#include "settings/PlanStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <tinyxml2.h>

namespace {

// The files of the data folder, by their names on Windows.
const char *const kDataFiles[] = {"SimpleMode.xml", "price.xml",    "timer.xml",        "Calendar.xml",
                                  "Holidays.xml",   "settings.xml", "pronunciation.xml"};

// `name` in `dir` in any letter case; empty when there is none.
QString entryIgnoringCase(const QDir &dir, const QString &name, QDir::Filters filters)
{
    for (const QString &entry : dir.entryList(filters, QDir::Name)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(entry);
    }
    return QString();
}

QString targetOf(const QString &name)
{
    if (name == QLatin1String("settings.xml"))
        return AppPaths::settingsFilePath();
    return QDir(AppPaths::dataDir()).absoluteFilePath(name);
}

// The file's document in UTF-8, or why it cannot be taken.
QByteArray readDocument(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("无法读取");
        return QByteArray();
    }
    const QByteArray raw = file.read(LegacyImport::kMaxFileBytes + 1);
    if (raw.size() > LegacyImport::kMaxFileBytes) {
        *why = QStringLiteral("文件过大");
        return QByteArray();
    }
    const QByteArray bytes = SystemCodec::asUtf8(raw);
    if (!SystemCodec::isUtf8(bytes)) {
        *why = QStringLiteral("编码无法识别");
        return QByteArray();
    }
    tinyxml2::XMLDocument doc;
    if (doc.Parse(bytes.constData(), size_t(bytes.size())) != tinyxml2::XML_SUCCESS ||
        !doc.FirstChildElement()) {
        *why = QStringLiteral("文件已损坏");
        return QByteArray();
    }
    return bytes;
}

// The old installation's plans added to the plans here; a plan of the same
// name is the old one's file now, and keeps its place in the list.
bool mergePlanList(const QByteArray &imported, QString *why)
{
    tinyxml2::XMLDocument doc;
    doc.Parse(imported.constData(), size_t(imported.size()));
    QList<PlanStore::Entry> plans =
        QFileInfo::exists(PlanStore::listFile()) ? PlanStore::load() : QList<PlanStore::Entry>();
    for (const tinyxml2::XMLElement *e = doc.FirstChildElement()->FirstChildElement(); e;
         e = e->NextSiblingElement()) {
        const PlanStore::Entry entry{XmlFile::attribute(e, "name"), XmlFile::attribute(e, "type")};
        if (!PlanStore::isValidName(entry.name) || PlanStore::reloadType(entry.type) < 0)
            continue;
        bool known = false;
        for (PlanStore::Entry &plan : plans) {
            if (plan.name == entry.name) {
                plan.type = entry.type;
                known = true;
            }
        }
        if (!known)
            plans << entry;
    }
    if (!PlanStore::save(plans)) {
        *why = QStringLiteral("无法写入");
        return false;
    }
    return true;
}

} // namespace

QList<LegacyImport::Item> LegacyImport::find(const QString &folder)
{
    QList<Item> items;
    const QDir dir(folder);
    for (const char *name : kDataFiles) {
        const QString source = entryIgnoringCase(dir, QLatin1String(name), QDir::Files);
        if (!source.isEmpty())
            items.append({QLatin1String(name), source, targetOf(QLatin1String(name))});
    }
    // The plan files before their list, so that the list names files that are there.
    const QString planFolder =
        entryIgnoringCase(dir, QStringLiteral("Plan"), QDir::Dirs | QDir::NoDotAndDotDot);
    if (!planFolder.isEmpty()) {
        const QDir plans(planFolder);
        for (const QFileInfo &file : plans.entryInfoList(QDir::Files, QDir::Name)) {
            if (file.suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0)
                continue;
            const QString name = file.completeBaseName();
            items.append({QStringLiteral("Plan/") + file.fileName(), file.absoluteFilePath(),
                          PlanStore::isValidName(name) ? PlanStore::planFile(name) : QString()});
        }
    }
    const QString list = entryIgnoringCase(dir, QStringLiteral("Plan.xml"), QDir::Files);
    if (!list.isEmpty())
        items.append({QStringLiteral("Plan.xml"), list, PlanStore::listFile()});
    return items;
}

LegacyImport::Report LegacyImport::run(const QString &folder)
{
    Report report;
    AppPaths::ensureDataDir();
    for (const Item &item : find(folder)) {
        QString why;
        if (item.target.isEmpty()) {
            why = QStringLiteral("预案名称无效");
        } else {
            const QByteArray bytes = readDocument(item.source, &why);
            if (why.isEmpty()) {
                if (item.target == PlanStore::listFile()) {
                    mergePlanList(bytes, &why);
                } else {
                    QString error;
                    if (!QDir().mkpath(QFileInfo(item.target).absolutePath()) ||
                        !XmlFile::writeAtomic(item.target, bytes, &error)) {
                        why = QStringLiteral("无法写入");
                        WLOG(LogError, "import of %s to %s failed: %s", sys(item.source).constData(),
                             sys(item.target).constData(), sys(error).constData());
                    }
                }
            }
        }
        if (why.isEmpty()) {
            WLOG(LogInfo, "imported %s to %s", sys(item.source).constData(), sys(item.target).constData());
            report.taken << item.name;
        } else {
            WLOG(LogWarning, "not imported: %s", sys(item.source).constData());
            report.notTaken << item.name + QStringLiteral("（") + why + QStringLiteral("）");
        }
    }
    return report;
}
