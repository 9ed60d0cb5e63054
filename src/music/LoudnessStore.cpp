#include "music/LoudnessStore.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "common/XmlFile.h"
#include "log/Log.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace {
bool identify(const QString &track, qint64 *size, qint64 *mtimeMs)
{
    const QFileInfo info(track);
    if (!info.isFile())
        return false;
    *size = info.size();
    *mtimeMs = info.lastModified().toMSecsSinceEpoch();
    return true;
}
} // namespace

LoudnessStore::LoudnessStore(const QString &path) : m_path(path)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = nullptr;
    if (XmlFile::load(path, doc, &root) != XmlFile::LoadResult::Ok)
        return;
    for (const tinyxml2::XMLElement *e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const QString track = XmlFile::attribute(e, "path");
        if (track.isEmpty() || !e->Attribute("lufs"))
            continue;
        Entry entry;
        entry.size = e->Int64Attribute("size", -1);
        entry.mtimeMs = e->Int64Attribute("mtime", 0);
        entry.measured.lufs = e->DoubleAttribute("lufs", -1000.0);
        entry.measured.peakDb = e->DoubleAttribute("peak", 0.0);
        m_entries.insert(track, entry);
    }
}

QString LoudnessStore::defaultPath()
{
    return AppPaths::dataFile(QStringLiteral("loudness.xml"));
}

std::optional<MusicLevel::Measured> LoudnessStore::lookup(const QString &track) const
{
    const auto it = m_entries.constFind(track);
    if (it == m_entries.constEnd())
        return std::nullopt;
    qint64 size = 0;
    qint64 mtime = 0;
    if (!identify(track, &size, &mtime) || size != it->size || mtime != it->mtimeMs)
        return std::nullopt;
    return it->measured;
}

bool LoudnessStore::remember(const QString &track, const MusicLevel::Measured &measured)
{
    qint64 size = 0;
    qint64 mtime = 0;
    if (!identify(track, &size, &mtime))
        return false;
    return remember(track, size, mtime, measured);
}

bool LoudnessStore::remember(const QString &track, qint64 size, qint64 mtimeMs,
                             const MusicLevel::Measured &measured)
{
    m_entries.insert(track, Entry{size, mtimeMs, measured});
    return save();
}

bool LoudnessStore::save() const
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = doc.NewElement("loudness");
    doc.InsertEndChild(root);
    QStringList tracks = m_entries.keys();
    tracks.sort();
    for (const QString &track : std::as_const(tracks)) {
        const Entry &entry = m_entries[track];
        tinyxml2::XMLElement *e = doc.NewElement("track");
        XmlFile::setAttribute(e, "path", track);
        e->SetAttribute("size", int64_t(entry.size));
        e->SetAttribute("mtime", int64_t(entry.mtimeMs));
        XmlFile::setAttribute(e, "lufs", QString::number(std::max(entry.measured.lufs, -200.0), 'f', 2));
        XmlFile::setAttribute(e, "peak", QString::number(std::max(entry.measured.peakDb, -200.0), 'f', 2));
        root->InsertEndChild(e);
    }
    if (m_path == defaultPath())
        AppPaths::ensureDataDir();
    QString error;
    if (!XmlFile::writeAtomic(m_path, XmlFile::print(doc), &error)) {
        WLOG(LogWarning, "cannot write the music loudness file %s: %s",
             SystemCodec::toSystem(m_path).constData(), error.toUtf8().constData());
        return false;
    }
    return true;
}
