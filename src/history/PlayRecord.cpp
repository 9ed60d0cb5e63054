#include "history/PlayRecord.h"

#include "core/Mode.h"
#include "core/VoiceTable.h"

QString PlayRecord::resultName(Result result)
{
    switch (result) {
    case Result::Done:
        return QStringLiteral("完成");
    case Result::Cut:
        return QStringLiteral("中断");
    case Result::Failed:
        return QStringLiteral("失败");
    case Result::StandIn:
        return QStringLiteral("代播");
    }
    return {};
}

bool PlayRecord::resultFromName(const QString &name, Result *result)
{
    for (Result r : {Result::Done, Result::Cut, Result::Failed, Result::StandIn}) {
        if (resultName(r) == name) {
            *result = r;
            return true;
        }
    }
    return false;
}

QString PlayRecord::tabOfIndex(int index)
{
    if (index >= 0) {
        if (const std::optional<Mode> mode = Modes::ofIndex(index)) {
            switch (*mode) {
            case Mode::Text:
                return QStringLiteral("文字");
            case Mode::Price:
                return QStringLiteral("报价");
            case Mode::Timer:
                return QStringLiteral("定时");
            }
        }
    }
    return QStringLiteral("插播");
}

QString PlayRecord::voiceName(const QString &voice)
{
    if (!VoiceTable::isKnown(voice))
        return voice;
    return VoiceTable::shownNames().value(VoiceTable::SpeakerTransform(voice), voice);
}

QString PlayRecord::voiceCode(const QString &voice)
{
    const qsizetype index = VoiceTable::shownNames().indexOf(voice);
    return index < 0 ? voice : VoiceTable::SpeakerTransform(int(index));
}
