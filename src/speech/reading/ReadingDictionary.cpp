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
constexpr uint32_t kVersion = 1;

QMutex g_sharedLock;
std::unique_ptr<ReadingDictionary> g_shared;
qint64 g_loadMs = -1;

template <typename T> bool readValue(const QByteArray &data, qsizetype *pos, T *out)
{
    if (*pos + qsizetype(sizeof(T)) > data.size())
        return false;
    std::memcpy(out, data.constData() + *pos, sizeof(T));
    *pos += sizeof(T);
    return true;
}

} // namespace

bool ReadingDictionary::load(const QString &path)
{
    m_entries.clear();
    m_words.clear();
    m_readings.clear();
    m_syllables.clear();
    m_maxLength = 0;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    qsizetype pos = 8;
    if (data.size() < 28 || std::memcmp(data.constData(), kMagic, 8) != 0)
        return false;
    uint32_t version = 0, syllableCount = 0, entryCount = 0, wordUnits = 0, readingIds = 0;
    readValue(data, &pos, &version);
    readValue(data, &pos, &syllableCount);
    readValue(data, &pos, &entryCount);
    readValue(data, &pos, &wordUnits);
    readValue(data, &pos, &readingIds);
    if (version != kVersion)
        return false;
    QStringList syllables;
    syllables.reserve(syllableCount);
    for (uint32_t i = 0; i < syllableCount; ++i) {
        uint8_t length = 0;
        if (!readValue(data, &pos, &length) || pos + length > data.size())
            return false;
        syllables.append(QString::fromLatin1(data.constData() + pos, length));
        pos += length;
    }
    const qsizetype need = qsizetype(entryCount) * 16 + qsizetype(wordUnits) * 2 + qsizetype(readingIds) * 2;
    if (data.size() - pos != need)
        return false;
    std::vector<Entry> entries(entryCount);
    std::memcpy(entries.data(), data.constData() + pos, size_t(entryCount) * 16);
    pos += qsizetype(entryCount) * 16;
    std::vector<char16_t> words(wordUnits);
    std::memcpy(words.data(), data.constData() + pos, size_t(wordUnits) * 2);
    pos += qsizetype(wordUnits) * 2;
    std::vector<uint16_t> readings(readingIds);
    std::memcpy(readings.data(), data.constData() + pos, size_t(readingIds) * 2);

    int maxLength = 0;
    for (const Entry &e : entries) {
        if (e.word + e.length > wordUnits || e.reading + e.syllables > readingIds)
            return false;
        maxLength = std::max<int>(maxLength, e.length);
    }
    for (uint16_t id : readings) {
        if (id >= syllableCount)
            return false;
    }
    m_entries = std::move(entries);
    m_words = std::move(words);
    m_readings = std::move(readings);
    m_syllables = syllables;
    m_maxLength = maxLength;
    return true;
}

qint64 ReadingDictionary::memoryBytes() const
{
    qint64 bytes = qint64(m_entries.capacity() * sizeof(Entry) + m_words.capacity() * 2 + m_readings.capacity() * 2);
    for (const QString &s : m_syllables)
        bytes += 32 + s.size() * 2;
    return bytes;
}

// Compares the entry's word, cut to the key's length, with the key: <0, 0, >0.
// A word shorter than the key that is its prefix compares lower.
int ReadingDictionary::compareUnits(const Entry &e, QStringView key) const
{
    const qsizetype n = std::min<qsizetype>(e.length, key.size());
    const char16_t *w = m_words.data() + e.word;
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
    auto lo = m_entries.begin();
    auto hi = m_entries.end();
    const qsizetype longest = std::min<qsizetype>(m_maxLength, text.size() - pos);
    for (qsizetype length = 1; length <= longest && lo != hi; ++length) {
        const QStringView key = text.mid(pos, length);
        // The words that start with `key` form one run of the sorted entries.
        lo = std::lower_bound(lo, hi, key, [this](const Entry &e, QStringView k) { return compareUnits(e, k) < 0; });
        hi = std::upper_bound(lo, hi, key, [this](QStringView k, const Entry &e) { return compareUnits(e, k) > 0; });
        if (lo != hi && lo->length == length)
            out->push_back({int(length), lo->cost, int(lo - m_entries.begin())});
    }
}

int ReadingDictionary::find(QStringView word) const
{
    if (word.isEmpty())
        return -1;
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), word,
                                     [this](const Entry &e, QStringView k) { return compareUnits(e, k) < 0; });
    if (it != m_entries.end() && it->length == word.size() && compareUnits(*it, word) == 0)
        return int(it - m_entries.begin());
    return -1;
}

QString ReadingDictionary::syllable(int entry, int i) const
{
    const Entry &e = m_entries[size_t(entry)];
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
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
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
