#pragma once

#include <QString>

#include <functional>

// The speech cache: one WAV file per spoken text, named by the MD5 digest of
// the text's bytes in the system code page, so a text is synthesised once and
// replayed from then on, whichever mode speaks it.
class SpeechCache
{
public:
    // 32 lower-case hexadecimal digits + ".wav".
    static QString fileName(const QString &text);
    // AppPaths::cacheDir() + fileName(text).
    static QString filePath(const QString &text);
    // Where a stand-in for the recording at `recordingPath` is made and played
    // once (the local voice speaking while the cloud cannot): beside it, under
    // a name that is no recording's, so it is never replayed, never taken for
    // the real recording and never trimmed; its maker deletes it.
    static QString standInPath(const QString &recordingPath);

    // True when `path` holds a WAV file with audio. A file too short to hold
    // any (left by a failed synthesis) is deleted, so the text is synthesised
    // again instead of being "played" as nothing from then on.
    static bool holdsAudio(const QString &path);

    // Keeps the cache from growing without end: when `dir` holds more than
    // `limit` regular files, deletes the `batch` oldest (by modification time).
    // Returns how many were deleted.
    static int prune(const QString &dir, int limit = 1005, int batch = 5);

    // The bounds the cache is kept in while the program runs.
    static constexpr int kMaxFiles = 1005;
    static constexpr qint64 kMaxBytes = qint64(512) << 20;
    // Deletes the oldest recordings in `dir` (by modification time; never
    // `keep`, the one about to be played, nor files that are not recordings,
    // such as an export's or one still being written) until at most
    // `maxFiles` recordings remain and they hold at most `maxBytes`.
    // Returns how many were deleted.
    static int trim(const QString &dir, int maxFiles, qint64 maxBytes, const QString &keep);

    // About how large the recording of `text` may grow (slow speech, pauses),
    // for making room before it is made.
    static qint64 expectedSize(const QString &text);
    // Free bytes on the disk that holds `dir`.
    static qint64 freeBytes(const QString &dir);
    // Deletes the oldest recordings in `dir` (never `keep`, never other files)
    // until `bytes` are free on its disk. True when they are.
    static bool makeRoom(const QString &dir, qint64 bytes, const QString &keep);
    // Replaces the free-space query (nullptr: the disk's own again). For tests.
    static void setFreeSpaceProbe(std::function<qint64(const QString &dir)> probe);

    // How often the cache has been cleaned in this process. A recording begun
    // before a cleaning was made with the voice and speed of before; its file
    // must not stay.
    static quint64 cleanings();
    static void noteCleaning();
};
