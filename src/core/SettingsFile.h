#pragma once

#include <QByteArray>
#include <QString>

class AppSettings;

// settings.xml: the root `settings` (voice, speed, volume), a `priceScreen`
// child and a `musicConfig` child holding one `music` element per track.
class SettingsFile
{
public:
    // Takes what the file holds into `settings` and recomputes the derived
    // values. A missing or unreadable file keeps the current values silently;
    // a malformed one, or one without a root element, is logged and ignored.
    static void load(const QString &path, AppSettings &settings);

    // The document exactly as it is written.
    static QByteArray toXml(const AppSettings &settings);

    // Replaces `path` atomically; logs and returns false on failure.
    static bool save(const QString &path, const AppSettings &settings);
};
