#include "core/VoiceTable.h"

namespace {
using Sex = VoiceTable::Sex;

struct Voice
{
    const char *code;
    const char16_t *shown;
    Sex sex;
};

const Voice kVoices[VoiceTable::kCount] = {
    {"xf_xiaoyan", u"普通话女声", Sex::Female},          {"xf_xiaoyu", u"普通话男声", Sex::Male},
    {"tx_101000", u"小侠（精品情感男声）", Sex::Male},   {"tx_101001", u"小瑜（精品情感女声）", Sex::Female},
    {"tx_101002", u"小聆（精品通用女声）", Sex::Female}, {"tx_101003", u"小美（精品客服女声）", Sex::Female},
    {"tx_101004", u"小云（精品通用男声）", Sex::Male},   {"tx_101005", u"小莉（精品通用女声）", Sex::Female},
    {"tx_101006", u"小言（精品助手女声）", Sex::Female}, {"tx_101007", u"小娜（精品客服女声）", Sex::Female},
    {"tx_101008", u"小琪（精品客服女声）", Sex::Female}, {"tx_101009", u"小芸（精品知性女声）", Sex::Female},
    {"tx_101010", u"小华（精品通用男声）", Sex::Male},   {"tx_102000", u"小蕾（精品客服女声）", Sex::Female},
    {"tx_102001", u"小果（精品客服女声）", Sex::Female}, {"tx_102002", u"小紫（精品粤语女声）", Sex::Female},
    {"tx_102003", u"小雪（精品新闻女声）", Sex::Female},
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

QStringList VoiceTable::listedNames()
{
    QStringList names;
    for (const Voice &v : kVoices) {
        QString name = QString::fromUtf16(v.shown);
        if (isCloud(QString::fromLatin1(v.code)))
            name += QStringLiteral("（云端）");
        names << name;
    }
    return names;
}

VoiceTable::Sex VoiceTable::sexOf(const QString &code)
{
    return kVoices[SpeakerTransform(code)].sex;
}

bool VoiceTable::isCloud(const QString &code)
{
    return isKnown(code) && code.startsWith(QLatin1String("tx_"));
}

QString VoiceTable::localVoiceFor(const QString &code)
{
    // The local voices are the first two: xiaoyan speaks for the women, xiaoyu for the men.
    for (int i = 0; i < kCount; ++i) {
        if (isLocal(i) && kVoices[i].sex == sexOf(code))
            return QString::fromLatin1(kVoices[i].code);
    }
    return QString::fromLatin1(kVoices[0].code);
}
