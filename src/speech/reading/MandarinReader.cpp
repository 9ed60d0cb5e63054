#include "speech/reading/MandarinReader.h"

#include "log/Log.h"
#include "speech/reading/NumberReading.h"
#include "speech/reading/Pinyin.h"
#include "speech/reading/PolyphoneModel.h"
#include "speech/reading/PolyphoneRules.h"
#include "speech/reading/ReadingDictionary.h"
#include "speech/reading/ToneSandhi.h"

#include <QMutexLocker>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Kind = ReadingToken::Kind;

// A character the dictionary does not know costs more than any word.
constexpr float kUnknownCost = 40.0f;

bool isHan(char32_t c)
{
    return c == U'〇' || QChar::script(c) == QChar::Script_Han;
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Punctuation where speech pauses; the value is the pause handed to the synthesiser.
const char *pauseFor(QChar c)
{
    static const QString kStops = QStringLiteral("。.!！?？;；…\n");
    static const QString kCommas = QStringLiteral("，,、:：()（）[]【】《》<>\"“”'‘’「」『』—~～/|\t");
    if (kStops.contains(c))
        return ". ";
    if (kCommas.contains(c))
        return ", ";
    return nullptr;
}

// Letters spelt one by one: short all-capital words (VIP, KTV, ATM).
bool spelt(const QString &letters)
{
    if (letters.size() > 5)
        return false;
    for (QChar c : letters) {
        if (!c.isUpper())
            return false;
    }
    return true;
}

std::atomic<bool> g_loggedUnknown{false};

// Full-width letters, digits and signs become their ASCII forms (ＶＩＰ, １２,
// ％, ：), one character for one, so positions in the text stay where they were.
QString foldWidth(const QString &input)
{
    QString text = input;
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFF01 + 0x21));
        else if (u == 0x3000)
            c = QChar(u' ');
        else if (u == 0xFFE5)
            c = QChar(u'¥');
    }
    return text;
}

// How much likelier than the dictionary's reading the model's must be (the
// natural log of the ratio of their probabilities) to replace it, by the
// length of the dictionary's word. A character that no longer word covers has
// only the dictionary's most common reading, so the model decides it; a word
// of two characters has usually settled its reading, and one of three or more
// almost always. Weighed on the CPP dev split, where the model alone reads
// 97.2% and the dictionary alone 95.1%. Per-character preferences were tried
// and did not carry over from one half of dev to the other.
float overrideLogRatio(qsizetype wordLength)
{
    if (wordLength <= 1)
        return -1.0f; // always the model
    if (wordLength == 2)
        return 6.0f;
    return 3.0f;
}

QString decide(MandarinReader::Polyphones mode, const PolyphoneModel &model, const PolyphoneRules::Word &word,
               int k, const PolyphoneModel::Guess &guess)
{
    const QString dictionary = word.pinyin.value(k);
    const QString best = guess.best(model);
    if (best.isEmpty())
        return dictionary;
    if (mode == MandarinReader::Polyphones::Model || dictionary.isEmpty())
        return best;
    // The operator's list and the context rules outrank the model; 一 and 不
    // change only by tone sandhi, which comes after.
    if (word.fixed || word.ruled || best == dictionary || guess.character == U'一' ||
        guess.character == U'不')
        return dictionary;
    const qsizetype length = word.text.toUcs4().size();
    // A word's neutral tone is how it is spoken (东西 as a thing, 早上); the
    // model learnt citation tones.
    if (Pinyin::tone(dictionary) == 5 && dictionary.chopped(1) == best.chopped(1) && length > 1)
        return dictionary;
    const float ratio = std::log(std::max(guess.choices.front().probability, 1e-9f)) -
                        std::log(std::max(guess.probabilityOf(model, dictionary), 1e-9f));
    return ratio > overrideLogRatio(length) ? best : dictionary;
}

} // namespace

struct MandarinReader::Context
{
    // The model's guesses for the whole text, in the order of their positions.
    std::vector<PolyphoneModel::Guess> guesses;

    const PolyphoneModel::Guess *at(qsizetype position) const
    {
        const auto it =
            std::lower_bound(guesses.begin(), guesses.end(), position,
                             [](const PolyphoneModel::Guess &g, qsizetype p) { return g.at < p; });
        return it != guesses.end() && it->at == position ? &*it : nullptr;
    }
};

MandarinReader::MandarinReader(const ReadingDictionary &dictionary, const PolyphoneModel *model)
    : m_dictionary(dictionary), m_model(model && !model->isEmpty() ? model : nullptr)
{
}

void MandarinReader::setPronunciations(const PronunciationList &list)
{
    QMutexLocker lock(&m_lock);
    m_list = list;
}

PronunciationList MandarinReader::pronunciations() const
{
    QMutexLocker lock(&m_lock);
    return m_list;
}

void MandarinReader::setCharacterFallback(CharacterFallback fallback)
{
    QMutexLocker lock(&m_lock);
    m_fallback = std::move(fallback);
}

ReadingTokens MandarinReader::read(const QString &input, bool sandhi) const
{
    const QString text = foldWidth(input);
    const PronunciationList list = pronunciations();
    Context context;
    // The model reads the text as written: it learnt full-width punctuation.
    if (m_model && m_mode != Polyphones::Dictionary)
        context.guesses = m_model->guess(input);
    ReadingTokens out;
    int word = 0;
    QString free;
    qsizetype freeStart = 0;
    qsizetype i = 0;
    const auto flushFree = [&] {
        if (free.isEmpty())
            return;
        for (const NumberReading::Piece &piece : NumberReading::split(free)) {
            if (piece.isNumber()) {
                ++word;
                for (ReadingToken t : piece.tokens) {
                    t.word = word;
                    out.append(t);
                }
            } else {
                readText(piece.text, freeStart + piece.start, context, &out, &word);
            }
        }
        free.clear();
    };
    while (i < text.size()) {
        const int entry = list.matchAt(text, i);
        if (entry < 0) {
            if (free.isEmpty())
                freeStart = i;
            free += text[i++];
            continue;
        }
        flushFree();
        ++word;
        const QString w = list.entries()[entry].word;
        const QStringList syllables = list.syllablesOf(entry);
        // One syllable per character where the counts agree; otherwise the
        // syllables stand for the word as a whole.
        for (qsizetype k = 0; k < syllables.size(); ++k) {
            ReadingToken t;
            t.text = syllables.size() == w.size() ? QString(w[k]) : (k == 0 ? w : QString());
            t.pinyin = syllables[k];
            t.word = word;
            t.keepTone = true;
            out.append(t);
        }
        i += w.size();
    }
    flushFree();
    if (sandhi)
        ToneSandhi::apply(out);
    return out;
}

void MandarinReader::readText(const QString &text, qsizetype offset, const Context &context,
                              ReadingTokens *out, int *word) const
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < n
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : char32_t(text.at(i).unicode());
        if (isHan(c)) {
            qsizetype end = i;
            while (end < n) {
                const char32_t d = text.at(end).isHighSurrogate() && end + 1 < n
                                       ? QChar::surrogateToUcs4(text.at(end), text.at(end + 1))
                                       : char32_t(text.at(end).unicode());
                if (!isHan(d))
                    break;
                end += d > 0xFFFF ? 2 : 1;
            }
            readHan(text.mid(i, end - i), offset + i, i > 0 ? text[i - 1] : QChar(),
                    end < n ? text[end] : QChar(), context, out, word);
            i = end;
        } else if (isAsciiLetter(text[i])) {
            qsizetype end = i;
            while (end < n && isAsciiLetter(text[end]))
                ++end;
            const QString letters = text.mid(i, end - i);
            ++*word;
            if (spelt(letters)) {
                for (QChar l : letters)
                    out->append({Kind::Letters, QString(l), QString(l), *word});
            } else {
                out->append({Kind::Letters, letters, letters, *word});
            }
            i = end;
        } else if (const char *pause = pauseFor(text[i])) {
            if (!out->isEmpty() && out->back().kind != Kind::Break)
                out->append({Kind::Break, QString(text[i]), QString::fromLatin1(pause), ++*word});
            ++i;
        } else {
            // Blanks part words; other signs are not spoken.
            ++*word;
            ++i;
        }
    }
}

void MandarinReader::readHan(const QString &run, qsizetype offset, QChar before, QChar after,
                             const Context &context, ReadingTokens *out, int *word) const
{
    // Maximum-probability segmentation: the cheapest chain of words that
    // covers the run, each word costing -ln of its probability.
    const qsizetype n = run.size();
    std::vector<float> best(size_t(n) + 1, std::numeric_limits<float>::infinity());
    std::vector<int> entryAt(size_t(n) + 1, -1);
    std::vector<qsizetype> from(size_t(n) + 1, 0);
    best[0] = 0;
    std::vector<ReadingDictionary::Match> matches;
    for (qsizetype i = 0; i < n; ++i) {
        if (!std::isfinite(best[size_t(i)]))
            continue;
        m_dictionary.matchesAt(run, i, &matches);
        const qsizetype unit = run.at(i).isHighSurrogate() && i + 1 < n ? 2 : 1;
        bool single = false;
        for (const auto &m : matches) {
            const size_t to = size_t(i + m.length);
            single = single || m.length == unit;
            if (best[size_t(i)] + m.cost < best[to]) {
                best[to] = best[size_t(i)] + m.cost;
                entryAt[to] = m.entry;
                from[to] = i;
            }
        }
        if (!single) {
            const size_t to = size_t(i + unit);
            if (best[size_t(i)] + kUnknownCost < best[to]) {
                best[to] = best[size_t(i)] + kUnknownCost;
                entryAt[to] = -1;
                from[to] = i;
            }
        }
    }
    QList<PolyphoneRules::Word> words;
    for (qsizetype end = n; end > 0; end = from[size_t(end)]) {
        PolyphoneRules::Word w;
        w.text = run.mid(from[size_t(end)], end - from[size_t(end)]);
        const int entry = entryAt[size_t(end)];
        if (entry >= 0) {
            w.pinyin = m_dictionary.readings(entry);
        } else {
            CharacterFallback fallback;
            {
                QMutexLocker lock(&m_lock);
                fallback = m_fallback;
            }
            const QString s = fallback ? Pinyin::normalised(fallback(w.text.toUcs4().value(0))) : QString();
            w.pinyin = QStringList{s};
            if (s.isEmpty() && !g_loggedUnknown.exchange(true))
                WLOG(LogWarning, "no reading for a character; it is passed to the synthesiser as it is");
        }
        words.prepend(w);
    }
    PolyphoneRules::apply(words, before, after);
    qsizetype at = offset;
    for (const PolyphoneRules::Word &w : words) {
        ++*word;
        const QList<uint> chars = w.text.toUcs4();
        for (qsizetype k = 0; k < chars.size(); ++k) {
            // Erhua: the 儿 that ends a word (一会儿, 哪儿) is heard in the host
            // syllable, not as a syllable of its own.
            if (k > 0 && k + 1 == chars.size() && chars[k] == U'儿' && w.pinyin.value(k) == u"er5") {
                at += 1;
                continue;
            }
            ReadingToken t;
            t.text = QString::fromUcs4(reinterpret_cast<const char32_t *>(&chars[k]), 1);
            t.pinyin = w.pinyin.value(k);
            if (const PolyphoneModel::Guess *guess = context.guesses.empty() ? nullptr : context.at(at))
                t.pinyin = decide(m_mode, *m_model, w, int(k), *guess);
            t.word = *word;
            t.from = at;
            at += t.text.size();
            out->append(t);
        }
    }
}

QString MandarinReader::pinyinLine(const QString &text) const
{
    QStringList parts;
    for (const ReadingToken &t : read(text)) {
        if (t.kind != Kind::Break && !t.pinyin.isEmpty())
            parts.append(t.kind == Kind::Syllable ? t.pinyin : t.text);
    }
    return parts.join(u' ');
}

QString MandarinReader::speakable(const QString &text) const
{
    QString out;
    for (const ReadingToken &t : read(text)) {
        if (t.kind == Kind::Break) {
            if (!out.isEmpty())
                out += t.pinyin;
            continue;
        }
        if (!out.isEmpty() && !out.endsWith(u' '))
            out += u' ';
        out += t.pinyin.isEmpty() ? t.text : t.pinyin;
    }
    return out.trimmed();
}

QString MandarinReader::markedLine(const QString &text) const
{
    QString out;
    for (const ReadingToken &t : read(text)) {
        if (t.kind == Kind::Break) {
            out += t.text;
            continue;
        }
        if (!out.isEmpty())
            out += u' ';
        out += t.kind == Kind::Syllable && !t.pinyin.isEmpty() ? Pinyin::marked(t.pinyin) : t.text;
    }
    return out;
}

namespace {
QMutex g_sharedReaderLock;
std::unique_ptr<MandarinReader> g_sharedReader;
MandarinReader::CharacterFallback g_sharedFallback;
} // namespace

void MandarinReader::setSharedCharacterFallback(CharacterFallback fallback)
{
    QMutexLocker lock(&g_sharedReaderLock);
    g_sharedFallback = fallback;
    if (g_sharedReader)
        g_sharedReader->setCharacterFallback(fallback);
}

MandarinReader &MandarinReader::shared()
{
    QMutexLocker lock(&g_sharedReaderLock);
    if (!g_sharedReader) {
        g_sharedReader =
            std::make_unique<MandarinReader>(ReadingDictionary::shared(), &PolyphoneModel::shared());
        g_sharedReader->setCharacterFallback(g_sharedFallback);
        PronunciationList list;
        if (!list.load(PronunciationList::defaultPath()))
            WLOG(LogWarning, "pronunciation list %s unreadable; not used",
                 qPrintable(PronunciationList::defaultPath()));
        g_sharedReader->setPronunciations(list);
    }
    return *g_sharedReader;
}

void MandarinReader::reloadSharedPronunciations()
{
    PronunciationList list;
    if (!list.load(PronunciationList::defaultPath()))
        WLOG(LogWarning, "pronunciation list %s unreadable; not used",
             qPrintable(PronunciationList::defaultPath()));
    shared().setPronunciations(list);
}
