#include "history/PlayRecord.h"

#include "core/Mode.h"

QString PlayRecord::resultName(Result result)
{
    switch (result) {
    case Result::Done:
        return QStringLiteral("完成");
    case Result::Cut:
        return QStringLiteral("中断");
    case Result::Failed:
        return QStringLiteral("失败");
    }
    return {};
}

bool PlayRecord::resultFromName(const QString &name, Result *result)
{
    for (Result r : {Result::Done, Result::Cut, Result::Failed}) {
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
