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

    // The texts shown in the voice list, in index order.
    static QStringList shownNames();

    // The two local voices are indexes 0 and 1.
    static bool isLocal(int index) { return index == 0 || index == 1; }
};
