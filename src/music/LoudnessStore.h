#pragma once

#include "music/MusicLevel.h"

#include <QHash>
#include <QString>

#include <optional>

// What is known of the music files' loudness, kept in "loudness.xml" in the
// data folder so that a track is measured once, not at every start:
//   <loudness>
//       <track path="/music/a.mp3" size="4012345" mtime="1700000000000" lufs="-9.8" peak="-0.1"/>
//   </loudness>
// An entry holds while the file keeps its size and modification time (ms
// since 1970); a file replaced under the same name is measured again.
// GUI thread only.
class LoudnessStore
{
public:
    // Reads `path` (a missing or damaged file is an empty store).
    explicit LoudnessStore(const QString &path);

    static QString defaultPath();
    QString path() const { return m_path; }

    // The measurement of the file at `track`, if it still describes it.
    std::optional<MusicLevel::Measured> lookup(const QString &track) const;
    // Notes a measurement of the file as it is now (its size and time are
    // taken from the disk) and writes the store. False when it cannot be written.
    bool remember(const QString &track, const MusicLevel::Measured &measured);
    // The same with the size and time the file had when it was measured.
    bool remember(const QString &track, qint64 size, qint64 mtimeMs, const MusicLevel::Measured &measured);

    int size() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        qint64 size = -1;
        qint64 mtimeMs = 0;
        MusicLevel::Measured measured;
    };
    bool save() const;

    QString m_path;
    QHash<QString, Entry> m_entries;
};
