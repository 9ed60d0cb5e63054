#include "speech/reading/PronunciationList.h"

#include "common/AppPaths.h"
#include "common/XmlFile.h"
#include "speech/reading/Pinyin.h"

#include <QFileInfo>
#include <QRegularExpression>

void PronunciationList::setEntries(const QList<Entry> &entries)
{
    m_entries.clear();
    m_syllables.clear();
    for (const Entry &e : entries) {
        const QString word = e.word.trimmed();
        const QStringList syllables = PronunciationList::syllables(e.reading);
        if (word.isEmpty() || syllables.isEmpty())
            continue;
        qsizetype same = -1;
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].word == word)
                same = i;
        }
        const Entry clean{word, syllables.join(u' ')};
        if (same >= 0) {
            m_entries[same] = clean;
            m_syllables[same] = syllables;
        } else {
            m_entries.append(clean);
            m_syllables.append(syllables);
        }
    }
}

bool PronunciationList::load(const QString &path)
{
    setEntries({});
    if (!QFileInfo::exists(path))
        return true;
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = nullptr;
    if (XmlFile::load(path, doc, &root) != XmlFile::LoadResult::Ok)
        return false;
    QList<Entry> entries;
    for (auto *e = root->FirstChildElement(); e; e = e->NextSiblingElement())
        entries.append({XmlFile::attribute(e, "text"), XmlFile::attribute(e, "reading")});
    setEntries(entries);
    return true;
}

bool PronunciationList::save(const QString &path, QString *error) const
{
    tinyxml2::XMLDocument doc;
    auto *root = doc.NewElement("pronunciation");
    doc.InsertEndChild(root);
    for (const Entry &e : m_entries) {
        auto *word = doc.NewElement("word");
        XmlFile::setAttribute(word, "text", e.word);
        XmlFile::setAttribute(word, "reading", e.reading);
        root->InsertEndChild(word);
    }
    return XmlFile::writeAtomic(path, XmlFile::print(doc), error);
}

QString PronunciationList::defaultPath()
{
    return AppPaths::dataFile(QStringLiteral("pronunciation.xml"));
}

QStringList PronunciationList::syllables(const QString &reading)
{
    static const QRegularExpression kSeparators(QStringLiteral("[\\s,，、'’/]+"));
    QStringList out;
    for (const QString &part : reading.split(kSeparators, Qt::SkipEmptyParts)) {
        const QString s = Pinyin::normalised(part);
        if (s.isEmpty())
            return {};
        out.append(s);
    }
    return out;
}

int PronunciationList::matchAt(QStringView text, qsizetype pos) const
{
    int best = -1;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const QString &w = m_entries[i].word;
        if (text.mid(pos).startsWith(w) && (best < 0 || w.size() > m_entries[best].word.size()))
            best = int(i);
    }
    return best;
}
