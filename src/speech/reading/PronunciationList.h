#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Words whose reading the operator fixes (乐购 le4 gou4, the shop's own name);
// they override every other rule. Kept in the data dir as pronunciation.xml:
// <pronunciation><word text="乐购" reading="le4 gou4"/></pronunciation>.
class PronunciationList
{
public:
    struct Entry
    {
        QString word;
        QString reading; // toned pinyin separated by blanks, as the operator typed it
        bool operator==(const Entry &) const = default;
    };

    QList<Entry> entries() const { return m_entries; }
    // Keeps the entries without a problem() (a file is held to the editor's
    // rules); a later entry of the same word replaces an earlier one.
    void setEntries(const QList<Entry> &entries);
    bool isEmpty() const { return m_entries.isEmpty(); }

    // A missing file is an empty list (true); an unreadable one false.
    bool load(const QString &path);
    bool save(const QString &path, QString *error = nullptr) const;
    static QString defaultPath();

    // "le4 gou4", "lè gòu", "le4,gou4" → {"le4", "gou4"}; empty when any part is
    // not a syllable.
    static QStringList syllables(const QString &reading);

    // What is wrong with `word` read as `reading`, for the operator ("“xyz3”
    // 不是拼音音节"); empty when the entry can be used. Every syllable must be
    // one of Mandarin's and say its tone (1-5, or a tone mark); a word of
    // Chinese characters alone needs one syllable per character.
    static QString problem(const QString &word, const QString &reading);

    // The longest entry whose word starts at `pos`, or -1.
    int matchAt(QStringView text, qsizetype pos) const;
    QStringList syllablesOf(int entry) const { return m_syllables.value(entry); }

private:
    QList<Entry> m_entries;
    QList<QStringList> m_syllables;
};
