#pragma once

#include "speech/reading/PronunciationList.h"
#include "speech/reading/ReadingToken.h"

#include <QMutex>
#include <QString>

#include <functional>

class PolyphoneModel;
class ReadingDictionary;

// The Mandarin front end of the local voices: decides how a text is read and
// hands the synthesiser toned pinyin, which eSpeak NG's cmn-latn-pinyin voice
// speaks as written. Steps: the operator's pronunciation list, numbers by
// context, words by maximum-probability segmentation over the phrase
// dictionary, context rules for polyphones, the polyphone model weighed
// against the dictionary, then tone sandhi.
class MandarinReader
{
public:
    // Reading of one character the dictionary does not know, e.g. from the
    // synthesiser's own lexicon; empty when there is none.
    using CharacterFallback = std::function<QString(char32_t)>;

    // Who decides a polyphone that no pronunciation entry, number or context
    // rule settles: both weighed (the program's way), or one of them alone
    // (for measuring).
    enum class Polyphones { Blend, Dictionary, Model };

    // `dictionary` may be empty (then every character is read on its own);
    // without a model (null or empty) the dictionary decides every polyphone.
    explicit MandarinReader(const ReadingDictionary &dictionary, const PolyphoneModel *model = nullptr);

    void setPronunciations(const PronunciationList &list);
    PronunciationList pronunciations() const;
    void setCharacterFallback(CharacterFallback fallback);
    void setPolyphones(Polyphones mode) { m_mode = mode; }

    // With `sandhi` false the syllables keep their citation tones.
    ReadingTokens read(const QString &text, bool sandhi = true) const;
    // The syllables that will be spoken, toned pinyin separated by single
    // blanks; letters as they are; punctuation gives nothing.
    QString pinyinLine(const QString &text) const;
    // What the synthesiser is given: the syllables, with ", " and ". " where
    // the text pauses. Characters without any reading are passed on as they are.
    QString speakable(const QString &text) const;
    // For people: syllables with tone marks, punctuation kept.
    QString markedLine(const QString &text) const;

    // The program's reader over the shared dictionary (loaded at its first
    // use) and the pronunciation list in the data dir.
    static MandarinReader &shared();
    // Reads the pronunciation list file again (after the operator saved it).
    static void reloadSharedPronunciations();
    // The character fallback of the program's reader, in place from its
    // creation on (the engine offers eSpeak NG's lexicon).
    static void setSharedCharacterFallback(CharacterFallback fallback);

private:
    struct Context;
    void readText(const QString &text, qsizetype offset, const Context &context, ReadingTokens *out,
                  int *word) const;
    void readHan(const QString &run, qsizetype offset, QChar before, QChar after, const Context &context,
                 ReadingTokens *out, int *word) const;

    const ReadingDictionary &m_dictionary;
    const PolyphoneModel *m_model = nullptr;
    Polyphones m_mode = Polyphones::Blend;
    mutable QMutex m_lock;
    PronunciationList m_list;
    CharacterFallback m_fallback;
};
