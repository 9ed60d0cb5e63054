#include "core/VoiceTable.h"

namespace {
struct Voice
{
    const char *code;
    const char16_t *shown;
};

// Three shown texts close with an ASCII ")": that is how the list has always read.
const Voice kVoices[VoiceTable::kCount] = {
    {"xf_xiaoyan", u"普通话女声"},          {"xf_xiaoyu", u"普通话男声"},
    {"tx_101000", u"小侠（精品情感男声）"}, {"tx_101001", u"小瑜（精品情感女声）"},
    {"tx_101002", u"小聆（精品通用女声）"}, {"tx_101003", u"小美（精品客服女声）"},
    {"tx_101004", u"小云（精品通用男声）"}, {"tx_101005", u"小莉（精品通用女声）"},
    {"tx_101006", u"小言（精品助手女声）"}, {"tx_101007", u"小娜（精品客服女声）"},
    {"tx_101008", u"小琪（精品客服女声）"}, {"tx_101009", u"小芸（精品知性女声）"},
    {"tx_101010", u"小华（精品通用男声)"},  {"tx_102000", u"小蕾（精品客服女声）"},
    {"tx_102001", u"小果（精品客服女声）"}, {"tx_102002", u"小紫（精品粤语女声)"},
    {"tx_102003", u"小雪（精品新闻女声)"},
};
} // namespace

QString VoiceTable::SpeakerTransform(int index)
{
    if (index < 1 || index >= kCount)
        return QString::fromLatin1(kVoices[0].code);
    return QString::fromLatin1(kVoices[index].code);
}

int VoiceTable::SpeakerTransform(const QString &code)
{
    for (int i = 0; i < kCount; ++i) {
        if (code == QLatin1String(kVoices[i].code))
            return i;
    }
    return 0;
}

bool VoiceTable::isKnown(const QString &code)
{
    for (const Voice &v : kVoices) {
        if (code == QLatin1String(v.code))
            return true;
    }
    return false;
}

QStringList VoiceTable::shownNames()
{
    QStringList names;
    for (const Voice &v : kVoices)
        names << QString::fromUtf16(v.shown);
    return names;
}
