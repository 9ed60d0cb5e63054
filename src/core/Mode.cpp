#include "core/Mode.h"

namespace Modes {

std::optional<Mode> ofIndex(int index)
{
    if (index < indexBase(Mode::Price))
        return Mode::Text;
    for (Mode mode : kAll) {
        if (index >= indexBase(mode) && index - indexBase(mode) < kIndexRange)
            return mode;
    }
    return std::nullopt;
}

QString fileName(Mode mode)
{
    switch (mode) {
    case Mode::Text:
        return QStringLiteral("SimpleMode.xml");
    case Mode::Price:
        return QStringLiteral("price.xml");
    case Mode::Timer:
        return QStringLiteral("timer.xml");
    }
    return {};
}

QString planTypeName(Mode mode)
{
    switch (mode) {
    case Mode::Text:
        return QStringLiteral("文字模式");
    case Mode::Price:
        return QStringLiteral("报价模式");
    case Mode::Timer:
        return QStringLiteral("定时模式");
    }
    return {};
}

std::optional<Mode> fromPlanTypeName(const QString &name)
{
    for (Mode mode : kAll) {
        if (planTypeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

} // namespace Modes
