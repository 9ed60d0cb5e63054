#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <vector>

// The phrase dictionary of the reading front end: words with their toned
// readings and a cost (-ln of the word's probability), in the compact file that
// the build makes from the phrase data. The file is mapped into memory and used
// in place; words are found by binary search, so loading costs almost nothing.
class ReadingDictionary
{
public:
    struct Match
    {
        int length = 0; // UTF-16 code units of the word
        float cost = 0;
        int entry = -1;
    };

    // Replaces the content with the file's; false (and empty) when the file is
    // missing or not a dictionary file.
    bool load(const QString &path);
    bool isEmpty() const { return m_count == 0; }
    int size() const { return int(m_count); }
    // Bytes held in memory.
    qint64 memoryBytes() const;

    // Every word that starts at `pos` of `text`, shortest first.
    void matchesAt(QStringView text, qsizetype pos, std::vector<Match> *out) const;
    // The entry of exactly this word, or -1.
    int find(QStringView word) const;
    float cost(int entry) const { return m_entries[entry].cost; }
    int syllableCount(int entry) const { return m_entries[entry].syllables; }
    QString syllable(int entry, int i) const;
    QStringList readings(int entry) const;

    // The dictionary that the program uses, loaded at the first call (not at
    // start-up) from sharedPath(). When the file is missing it stays empty and
    // one warning is logged.
    static const ReadingDictionary &shared();
    // The file named by OSTREVAN_READING_DICT when set (tests, tools), else
    // "reading-dict.bin" next to the program, or in ../share/ostrevan from it.
    static QString defaultPath();
    // Milliseconds the shared dictionary took to load; -1 before it did.
    static qint64 sharedLoadMilliseconds();

private:
    struct Entry
    {
        uint32_t word;
        uint16_t length;
        uint16_t syllables;
        uint32_t reading;
        float cost;
    };
    static_assert(sizeof(Entry) == 16);

    int compareUnits(const Entry &e, QStringView key) const;

    void clear();

    QFile m_file;
    const Entry *m_entries = nullptr;
    uint32_t m_count = 0;
    const char16_t *m_words = nullptr;
    const uint16_t *m_readings = nullptr;
    QStringList m_syllables;
    int m_maxLength = 0;
};
