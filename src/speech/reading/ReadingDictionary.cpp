#include "speech/reading/ReadingDictionary.h"

#include "log/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr char kMagic[] = "OSTRDICT";
constexpr uint32_t kVersion = 2;

QMutex g_sharedLock;
std::unique_ptr<ReadingDictionary> g_shared;
qint64 g_loadMs = -1;

} // namespace

void ReadingDictionary::clear()
{
    m_entries = nullptr;
    m_count = 0;
    m_words = nullptr;
    m_readings = nullptr;
    m_syllables.clear();
    m_maxLength = 0;
    if (m_file.isOpen())
        m_file.close(); // unmaps
}

bool ReadingDictionary::load(const QString &path)
{
    clear();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = m_file.size();
    const uchar *base = size >= 32 ? m_file.map(0, size) : nullptr;
    if (!base || std::memcmp(base, kMagic, 8) != 0) {
        clear();
        return false;
    }
    uint32_t header[5];
    std::memcpy(header, base + 8, sizeof header);
    const auto [version, syllableCount, entryCount, wordUnits, readingIds] = header;
    const qint64 syllablesAt = 32 + qint64(entryCount) * 16 + qint64(wordUnits) * 2 + qint64(readingIds) * 2;
    if (version != kVersion || syllablesAt > size) {
        clear();
        return false;
    }
    QStringList syllables;
    syllables.reserve(syllableCount);
    qint64 pos = syllablesAt;
    for (uint32_t i = 0; i < syllableCount; ++i) {
        const uint8_t length = pos < size ? base[pos] : 0;
        if (pos + 1 + length > size) {
            clear();
            return false;
        }
        syllables.append(QString::fromLatin1(reinterpret_cast<const char *>(base + pos + 1), length));
        pos += 1 + length;
    }
    const auto *entries = reinterpret_cast<const Entry *>(base + 32);
    const auto *words = reinterpret_cast<const char16_t *>(base + 32 + qint64(entryCount) * 16);
    const auto *readings =
        reinterpret_cast<const uint16_t *>(base + 32 + qint64(entryCount) * 16 + qint64(wordUnits) * 2);
    // A damaged file must not send a lookup out of the mapping.
    int maxLength = 0;
    for (uint32_t i = 0; i < entryCount; ++i) {
        const Entry &e = entries[i];
        if (e.word + e.length > wordUnits || e.reading + e.syllables > readingIds || e.length == 0) {
            clear();
            return false;
        }
        maxLength = std::max<int>(maxLength, e.length);
    }
    for (uint32_t i = 0; i < readingIds; ++i) {
        if (readings[i] >= syllableCount) {
            clear();
            return false;
        }
    }
    m_entries = entries;
    m_count = entryCount;
    m_words = words;
    m_readings = readings;
    m_syllables = syllables;
    m_maxLength = maxLength;
    return true;
}

qint64 ReadingDictionary::memoryBytes() const
{
    qint64 bytes = m_file.isOpen() ? m_file.size() : 0;
    for (const QString &s : m_syllables)
        bytes += 32 + s.size() * 2;
    return bytes;
}

// Compares the entry's word, cut to the key's length, with the key: <0, 0, >0.
// A word shorter than the key that is its prefix compares lower.
int ReadingDictionary::compareUnits(const Entry &e, QStringView key) const
{
    const qsizetype n = std::min<qsizetype>(e.length, key.size());
    const char16_t *w = m_words + e.word;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t k = key[i].unicode();
        if (w[i] != k)
            return w[i] < k ? -1 : 1;
    }
    return e.length < key.size() ? -1 : 0;
}

void ReadingDictionary::matchesAt(QStringView text, qsizetype pos, std::vector<Match> *out) const
{
    out->clear();
    const Entry *lo = m_entries;
    const Entry *hi = m_entries + m_count;
    const qsizetype longest = std::min<qsizetype>(m_maxLength, text.size() - pos);
    for (qsizetype length = 1; length <= longest && lo != hi; ++length) {
        const QStringView key = text.mid(pos, length);
        // The words that start with `key` form one run of the sorted entries.
        lo = std::lower_bound(lo, hi, key,
                              [this](const Entry &e, QStringView k) { return compareUnits(e, k) < 0; });
        hi = std::upper_bound(lo, hi, key,
                              [this](QStringView k, const Entry &e) { return compareUnits(e, k) > 0; });
        if (lo != hi && lo->length == length)
            out->push_back({int(length), lo->cost, int(lo - m_entries)});
    }
}

int ReadingDictionary::find(QStringView word) const
{
    if (word.isEmpty())
        return -1;
    const Entry *end = m_entries + m_count;
    const Entry *it = std::lower_bound(
        m_entries, end, word, [this](const Entry &e, QStringView k) { return compareUnits(e, k) < 0; });
    if (it != end && it->length == word.size() && compareUnits(*it, word) == 0)
        return int(it - m_entries);
    return -1;
}

QString ReadingDictionary::syllable(int entry, int i) const
{
    const Entry &e = m_entries[entry];
    return m_syllables[m_readings[e.reading + size_t(i)]];
}

QStringList ReadingDictionary::readings(int entry) const
{
    QStringList out;
    for (int i = 0; i < syllableCount(entry); ++i)
        out.append(syllable(entry, i));
    return out;
}

QString ReadingDictionary::defaultPath()
{
    const QString forced = qEnvironmentVariable("OSTREVAN_READING_DICT");
    if (!forced.isEmpty())
        return forced;
    const QString dir = QCoreApplication::instance()
                            ? QCoreApplication::applicationDirPath()
                            : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QString beside = dir + QStringLiteral("/reading-dict.bin");
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = dir + QStringLiteral("/../share/ostrevan/reading-dict.bin");
    if (QFileInfo::exists(installed))
        return QFileInfo(installed).canonicalFilePath();
    return beside;
}

const ReadingDictionary &ReadingDictionary::shared()
{
    QMutexLocker lock(&g_sharedLock);
    if (!g_shared) {
        QElapsedTimer timer;
        timer.start();
        g_shared = std::make_unique<ReadingDictionary>();
        const QString path = defaultPath();
        if (g_shared->load(path)) {
            g_loadMs = timer.elapsed();
            WLOG(LogInfo, "reading dictionary %s: %d words in %lld ms", qPrintable(path), g_shared->size(),
                 g_loadMs);
        } else {
            g_loadMs = timer.elapsed();
            WLOG(LogWarning, "reading dictionary %s missing or damaged; reading character by character",
                 qPrintable(path));
        }
    }
    return *g_shared;
}

qint64 ReadingDictionary::sharedLoadMilliseconds()
{
    QMutexLocker lock(&g_sharedLock);
    return g_loadMs;
}
