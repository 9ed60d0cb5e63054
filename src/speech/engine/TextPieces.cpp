#include "speech/engine/TextPieces.h"

#include "common/SystemCodec.h"

namespace {

// How a text may be cut, from the most natural cut to the least.
enum class Cut { Sentence, Clause, Character };

int bytesOf(const QString &text)
{
    return int(SystemCodec::toSystem(text).size());
}

bool endsSentence(const QString &text, qsizetype i)
{
    static const QString kMarks = QStringLiteral("。！？!?；;…\n");
    const QChar c = text.at(i);
    if (kMarks.contains(c))
        return true;
    // A full stop ends a sentence only before a blank or the end: "3.5" stays whole.
    return c == u'.' && (i + 1 == text.size() || text.at(i + 1).isSpace());
}

bool endsClause(const QString &text, qsizetype i)
{
    static const QString kMarks = QStringLiteral("，,、：:");
    const QChar c = text.at(i);
    return kMarks.contains(c) || c.isSpace();
}

// `text` cut after every mark of the kind `cut` names (for Character: after
// every character, a surrogate pair counting as one).
QStringList units(const QString &text, Cut cut)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        const bool cutHere = cut == Cut::Character || (cut == Cut::Sentence && endsSentence(text, i)) ||
                             (cut == Cut::Clause && endsClause(text, i));
        if (cutHere) {
            out << text.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < text.size())
        out << text.mid(start);
    return out;
}

void splitInto(const QString &text, int maxBytes, Cut cut, QStringList *pieces)
{
    QString current;
    int currentBytes = 0;
    const auto flush = [&] {
        if (!current.isEmpty())
            *pieces << current;
        current.clear();
        currentBytes = 0;
    };
    for (const QString &unit : units(text, cut)) {
        const int bytes = bytesOf(unit);
        if (bytes > maxBytes) {
            // Too long even alone: cut it finer, starting a piece of its own.
            flush();
            if (cut == Cut::Character)
                *pieces << unit; // one character longer than a piece: nothing to cut
            else
                splitInto(unit, maxBytes, cut == Cut::Sentence ? Cut::Clause : Cut::Character, pieces);
            continue;
        }
        if (currentBytes + bytes > maxBytes)
            flush();
        current += unit;
        currentBytes += bytes;
    }
    flush();
}

} // namespace

QStringList TextPieces::split(const QString &text, int maxBytes)
{
    if (maxBytes <= 0 || bytesOf(text) <= maxBytes)
        return {text};
    QStringList pieces;
    splitInto(text, maxBytes, Cut::Sentence, &pieces);
    return pieces;
}
