#include "settings/PlanStore.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "common/XmlFile.h"
#include "core/Mode.h"
#include "log/Log.h"
#include "settings/FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The log names the plan dialog's functions that run this work.
#define PLAN_LOG(level, function, format, ...)                                                               \
    WriteLog((level), "[%s(%d):%s() ] " format, LogFileName(__FILE__), __LINE__,                             \
             function __VA_OPT__(, ) __VA_ARGS__)

namespace {
QString dataDirPath()
{
    return QDir(AppPaths::dataDir()).absolutePath();
}
} // namespace

QString PlanStore::listFile()
{
    return dataDirPath() + "/Plan.xml";
}

QString PlanStore::planDir()
{
    return dataDirPath() + "/Plan";
}

QString PlanStore::planFile(const QString &name)
{
    return planDir() + '/' + name + ".xml";
}

QString PlanStore::modeFile(const QString &type)
{
    const std::optional<Mode> mode = Modes::fromPlanTypeName(type);
    return mode ? dataDirPath() + '/' + Modes::fileName(*mode) : QString();
}

int PlanStore::reloadType(const QString &type)
{
    const std::optional<Mode> mode = Modes::fromPlanTypeName(type);
    return mode ? int(*mode) : -1;
}

bool PlanStore::isValidName(const QString &name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\\');
}

bool PlanStore::isLoadable(const QString &name)
{
    tinyxml2::XMLDocument doc;
    return isValidName(name) && XmlFile::load(planFile(name), doc, nullptr) == XmlFile::LoadResult::Ok;
}

QList<PlanStore::Entry> PlanStore::load()
{
    QList<Entry> plans;
    const QString path = listFile();
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = nullptr;
    switch (XmlFile::load(path, doc, &root)) {
    case XmlFile::LoadResult::OpenFailed:
        // Before the first plan is saved there is no list: nothing is wrong.
        PLAN_LOG(QFileInfo::exists(path) ? LogError : LogInfo, "PlanMng::LoadPlan",
                 "open file failed, filename is %s", SystemCodec::toSystem(path).constData());
        return plans;
    case XmlFile::LoadResult::ParseFailed: {
        PLAN_LOG(LogError, "PlanMng::LoadPlan", "parse file failed, filename is %s, error: %s",
                 SystemCodec::toSystem(path).constData(), doc.ErrorStr());
        // The dialog rewrites the list when it closes; keep the unreadable one.
        const QString copy = XmlFile::preserveDamaged(path);
        if (!copy.isEmpty())
            PLAN_LOG(LogWarning, "PlanMng::LoadPlan", "damaged file kept as %s",
                     SystemCodec::toSystem(copy).constData());
        return plans;
    }
    case XmlFile::LoadResult::NoRoot:
        PLAN_LOG(LogDebug, "PlanMng::LoadPlan", "%s", "no records");
        return plans;
    case XmlFile::LoadResult::Ok:
        break;
    }
    for (const tinyxml2::XMLElement *plan = root->FirstChildElement(); plan;
         plan = plan->NextSiblingElement()) {
        plans.append({XmlFile::attribute(plan, "name"), XmlFile::attribute(plan, "type")});
    }
    return plans;
}

bool PlanStore::save(const QList<Entry> &plans)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = doc.NewElement("Plans");
    doc.InsertEndChild(root);
    for (const Entry &plan : plans) {
        tinyxml2::XMLElement *e = doc.NewElement("plan");
        XmlFile::setAttribute(e, "name", plan.name);
        XmlFile::setAttribute(e, "type", plan.type);
        root->InsertEndChild(e);
    }
    const QString path = listFile();
    const QByteArray bytes = XmlFile::print(doc);
    // The dialog writes the list as it closes and after every delete, also
    // when nothing changed; such a write is skipped, so it cannot fail on a
    // full disk.
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.size() == bytes.size() && current.readAll() == bytes)
        return true;
    current.close();
    AppPaths::ensureDataDir();
    QString error;
    if (XmlFile::writeAtomic(path, bytes, &error))
        return true;
    PLAN_LOG(LogError, "PlanMng::SavePlan", "write config file(%s) failed: %s",
             SystemCodec::toSystem(path).constData(), SystemCodec::toSystem(error).constData());
    return false;
}

bool PlanStore::saveModeAs(const QString &type, const QString &name)
{
    const QString source = modeFile(type);
    const QString target = planFile(name);
    QString error = QStringLiteral("invalid plan name or type");
    if (isValidName(name) && !source.isEmpty() && FileCopy::replace(source, target, &error))
        return true;
    PLAN_LOG(LogError, "PlanMng::SaveMode", "copy file failed, src=%s,dst=%s: %s",
             SystemCodec::toSystem(source).constData(), SystemCodec::toSystem(target).constData(),
             SystemCodec::toSystem(error).constData());
    return false;
}

void PlanStore::removePlanFile(const QString &name)
{
    if (isValidName(name))
        QFile::remove(planFile(name));
}
