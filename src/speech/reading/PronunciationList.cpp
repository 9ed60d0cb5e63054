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
        if (!problem(word, e.reading).isEmpty())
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

QString PronunciationList::problem(const QString &word, const QString &reading)
{
    static const QRegularExpression kSeparators(QStringLiteral("[\\s,，、'’/]+"));
    const QString w = word.trimmed();
    if (w.isEmpty())
        return QStringLiteral("没有写词语");
    const QStringList typed = reading.split(kSeparators, Qt::SkipEmptyParts);
    if (typed.isEmpty())
        return QStringLiteral("没有写读音");
    for (const QString &part : typed) {
        const QString s = Pinyin::normalised(part);
        if (s.isEmpty() || !Pinyin::isSyllable(QStringView(s).chopped(1)))
            return QStringLiteral("“%1”不是拼音音节").arg(part);
        if (!Pinyin::hasTone(part))
            return QStringLiteral("“%1”没有写声调（1–5，轻声写5）").arg(part);
    }
    qsizetype han = 0;
    for (const QChar c : w) {
        if (c.script() == QChar::Script_Han)
            ++han;
    }
    if (han == w.size() && typed.size() != han)
        return QStringLiteral("“%1”有%2个字，读音却有%3个音节").arg(w).arg(han).arg(typed.size());
    if (typed.size() < han)
        return QStringLiteral("“%1”有%2个汉字，读音却只有%3个音节").arg(w).arg(han).arg(typed.size());
    return {};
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
