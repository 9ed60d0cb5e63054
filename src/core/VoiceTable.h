#pragma once

#include <QString>
#include <QStringList>

// The voices the page offers, by their index in the voice list. Codes starting
// with "xf" are spoken by the local engine, "tx" by the cloud tool.
class VoiceTable
{
public:
    static constexpr int kCount = 17;

    // Index to code; any index outside 1..16 gives "xf_xiaoyan".
    static QString SpeakerTransform(int index);
    // Code to index; a code not in the table gives 0.
    static int SpeakerTransform(const QString &code);
    // Whether `code` is one of the table's voices.
    static bool isKnown(const QString &code);

    // The voices' own names, in index order ("小侠（精品情感男声）").
    static QStringList shownNames();
    // What the voice list offers, in index order: the own names, the cloud
    // voices marked "（云端）" because they need the cloud tool, its two files
    // and the network. Display only: settings.xml keeps the codes.
    static QStringList listedNames();

    enum class Sex { Female, Male };
    // The sex of a voice of the table; unknown codes count as the default voice's.
    static Sex sexOf(const QString &code);
    // Whether `code` is one of the table's cloud voices.
    static bool isCloud(const QString &code);
    // The local voice that speaks for `code` when the cloud cannot: the local
    // voice of the same sex. A local code stands for itself.
    static QString localVoiceFor(const QString &code);

    // The two local voices are indexes 0 and 1.
    static bool isLocal(int index) { return index == 0 || index == 1; }
};
