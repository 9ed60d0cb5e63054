#include "speech/engine/EspeakCharacterReading.h"

#include "speech/engine/EspeakSynth.h"

#include <QHash>
#include <QMutex>

namespace {

constexpr const char *kVoice = "cmn-latn-pinyin";

// Every spelling of a Mandarin syllable, standard spellings first so that they
// win where eSpeak reads two spellings alike.
QStringList spellings()
{
    static const char *const kInitials[] = {"b", "p", "m",  "f",  "d",  "t", "n", "l", "g", "k", "h", "j",
                                            "q", "x", "zh", "ch", "sh", "r", "z", "c", "s", "y", "w", ""};
    static const char *const kFinals[] = {"a",   "o",  "e",   "i",   "u",    "v",   "ai",   "ei", "ao",
                                          "ou",  "an", "en",  "ang", "eng",  "ong", "er",   "ia", "ie",
                                          "iao", "iu", "ian", "in",  "iang", "ing", "iong", "ua", "uo",
                                          "uai", "ui", "uan", "un",  "uang", "ve",  "van",  "vn", "ue"};
    QStringList out;
    for (const char *initial : kInitials) {
        for (const char *final : kFinals)
            out.append(QString::fromLatin1(initial) + QString::fromLatin1(final));
    }
    out.append({QStringLiteral("m"), QStringLiteral("n"), QStringLiteral("ng"), QStringLiteral("hm"),
                QStringLiteral("hng")});
    return out;
}

QMutex g_lock;
QHash<QByteArray, QString> g_byPhonemes;
bool g_built = false;

} // namespace

QString EspeakCharacterReading::pinyin(char32_t character)
{
    QMutexLocker lock(&g_lock);
    if (!g_built) {
        g_built = true;
        for (const QString &base : spellings()) {
            for (int tone = 1; tone <= 5; ++tone) {
                const QString syllable = base + QChar(u'0' + tone);
                const QByteArray phonemes = EspeakSynth::phonemes(syllable.toLatin1(), kVoice);
                // Letters eSpeak does not take for a syllable are spelt out: several words.
                if (!phonemes.isEmpty() && !phonemes.contains(' ') && !g_byPhonemes.contains(phonemes))
                    g_byPhonemes.insert(phonemes, syllable);
            }
        }
    }
    const QByteArray phonemes = EspeakSynth::phonemes(QString::fromUcs4(&character, 1).toUtf8(), kVoice);
    return g_byPhonemes.value(phonemes);
}
