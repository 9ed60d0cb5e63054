#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Context rules for the common polyphones that the phrase dictionary alone gets
// wrong: mostly one-character words whose reading depends on their neighbours
// (的/地/得, 了, 着, 还, 行, 长, 重, 为, 种...). They run after the segmentation.
class PolyphoneRules
{
public:
    struct Word
    {
        QString text;
        QStringList pinyin; // one toned syllable per character
        bool fixed = false; // from the operator's list: never changed
        // A context rule gave the reading: it outranks the polyphone model.
        bool ruled = false;
    };

    // `before` and `after`: what stands next to the words in the text (a digit,
    // a punctuation mark), null at the ends.
    static void apply(QList<Word> &words, QChar before = QChar(), QChar after = QChar());
};
