#include "core/SettingsFile.h"

#include "common/SystemCodec.h"
#include "common/XmlFile.h"
#include "core/AppSettings.h"
#include "log/Log.h"

#include <QFile>

#include <cstdlib>

// The log names the page's own function: the operator's log has always read
// "Settings::Load" and "Settings::Save" for this work.
#define SETTINGS_LOG(level, function, format, ...)                                                           \
    WriteLog((level), "[%s(%d):%s() ] " format, LogFileName(__FILE__), __LINE__,                             \
             function __VA_OPT__(, ) __VA_ARGS__)

namespace {
// Decimal as the C runtime reads it: leading blanks, a sign, then digits;
// anything else gives 0.
int decimal(const char *value)
{
    return value ? int(std::strtol(value, nullptr, 10)) : 0;
}

void takeText(const tinyxml2::XMLElement *e, const char *name, QString &target)
{
    if (const char *value = e->Attribute(name))
        target = SystemCodec::fromSystem(value);
}

void takeInt(const tinyxml2::XMLElement *e, const char *name, int &target)
{
    if (const char *value = e->Attribute(name))
        target = decimal(value);
}

void takeInt(const tinyxml2::XMLElement *e, const char *name, std::atomic<int> &target)
{
    if (const char *value = e->Attribute(name))
        target = decimal(value);
}
} // namespace

void SettingsFile::load(const QString &path, AppSettings &s)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = nullptr;
    switch (XmlFile::load(path, doc, &root)) {
    case XmlFile::LoadResult::OpenFailed:
        s.recomputeDerived();
        return;
    case XmlFile::LoadResult::ParseFailed: {
        SETTINGS_LOG(LogError, "Settings::Load", "%s", "parse settings.xml file failed");
        // The next save writes the defaults over it; keep what the operator had.
        const QString copy = XmlFile::preserveDamaged(path);
        if (!copy.isEmpty())
            SETTINGS_LOG(LogWarning, "Settings::Load", "damaged file kept as %s",
                         SystemCodec::toSystem(copy).constData());
        s.recomputeDerived();
        return;
    }
    case XmlFile::LoadResult::NoRoot:
        SETTINGS_LOG(LogError, "Settings::Load", "%s", "no settings");
        s.recomputeDerived();
        return;
    case XmlFile::LoadResult::Ok:
        break;
    }

    if (const char *voice = root->Attribute("yusheng"); voice && *voice)
        s.setYusheng(SystemCodec::fromSystem(voice));
    takeInt(root, "speed", s.speed);
    takeInt(root, "volume", s.volume);
    takeText(root, "shopName", s.shopName);
    s.shopName = s.shopName.trimmed();
    int timerOn = 0;
    takeInt(root, "timerOn", timerOn);
    s.timerOn = timerOn != 0;

    for (const tinyxml2::XMLElement *child = root->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        takeInt(child, "fontSize", s.fontSize);
        takeText(child, "titleBGColor", s.titleBGColor);
        takeText(child, "titleColor", s.titleColor);
        takeText(child, "priceBgColor", s.priceBgColor);
        takeText(child, "priceColor", s.priceColor);
        takeText(child, "pageTime", s.pageTime);

        // The music block is recognised by its volume alone.
        if (!child->Attribute("musicVol"))
            continue;
        takeInt(child, "musicVol", s.musicVol);
        takeInt(child, "musicPlayType", s.musicPlayType);
        takeInt(child, "musicStartType", s.musicStartType);
        takeInt(child, "smallWhenPlaying", s.smallWhenPlaying);
        // A yes/no setting: any other number than 0 means yes, for every reader alike.
        if (s.smallWhenPlaying.load() != 0)
            s.smallWhenPlaying = 1;
        // Added later; older readers pass them by.
        takeInt(child, "duckDepth", s.musicDuckDb);
        if (s.musicDuckDb.load() < 0)
            s.musicDuckDb = 0;
        takeInt(child, "evenLoudness", s.musicEvenLoudness);
        if (s.musicEvenLoudness.load() != 0)
            s.musicEvenLoudness = 1;
        s.musicList.clear();
        for (const tinyxml2::XMLElement *music = child->FirstChildElement(); music;
             music = music->NextSiblingElement()) {
            if (const char *name = music->Attribute("name"))
                s.musicList << SystemCodec::fromSystem(name);
        }
    }
    s.recomputeDerived();
}

QByteArray SettingsFile::toXml(const AppSettings &s)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = doc.NewElement("settings");
    doc.InsertEndChild(root);
    XmlFile::setAttribute(root, "yusheng", s.yusheng());
    root->SetAttribute("speed", s.speed.load());
    root->SetAttribute("volume", s.volume.load());
    // Written only once set, so that a file of an operator who never named
    // the shop stays as older versions wrote it.
    if (!s.shopName.trimmed().isEmpty())
        XmlFile::setAttribute(root, "shopName", s.shopName.trimmed());
    // Only when set, so a file with the timetable off stays as it has always been.
    if (s.timerOn)
        root->SetAttribute("timerOn", 1);

    tinyxml2::XMLElement *screen = doc.NewElement("priceScreen");
    root->InsertEndChild(screen);
    screen->SetAttribute("fontSize", s.fontSize);
    XmlFile::setAttribute(screen, "titleBGColor", s.titleBGColor);
    XmlFile::setAttribute(screen, "titleColor", s.titleColor);
    XmlFile::setAttribute(screen, "priceBgColor", s.priceBgColor);
    XmlFile::setAttribute(screen, "priceColor", s.priceColor);
    XmlFile::setAttribute(screen, "pageTime", s.pageTime);

    tinyxml2::XMLElement *music = doc.NewElement("musicConfig");
    root->InsertEndChild(music);
    music->SetAttribute("musicVol", s.musicVol.load());
    music->SetAttribute("musicPlayType", s.musicPlayType.load());
    music->SetAttribute("musicStartType", s.musicStartType.load());
    music->SetAttribute("smallWhenPlaying", s.smallWhenPlaying.load());
    // Written only when not at their defaults, so a file of an operator who
    // never touched them reads exactly as before.
    if (s.musicDuckDb.load() != 0)
        music->SetAttribute("duckDepth", s.musicDuckDb.load());
    if (s.musicEvenLoudness.load() == 0)
        music->SetAttribute("evenLoudness", 0);
    for (const QString &track : s.musicList) {
        tinyxml2::XMLElement *entry = doc.NewElement("music");
        XmlFile::setAttribute(entry, "name", track);
        music->InsertEndChild(entry);
    }
    return XmlFile::print(doc);
}

bool SettingsFile::save(const QString &path, const AppSettings &settings)
{
    QString error;
    if (XmlFile::writeAtomic(path, toXml(settings), &error))
        return true;
    SETTINGS_LOG(LogError, "Settings::Save", "write config file(%s) failed: %s",
                 SystemCodec::toSystem(path).constData(), SystemCodec::toSystem(error).constData());
    return false;
}
