#include "app/WindowLayout.h"

namespace WindowLayout {

QRect placement(const QRect &available, int windowWidth)
{
    const int x = (available.width() - windowWidth) / 2;
    const int top = 30;
    const int bottom = available.height() - 21;
    return QRect(QPoint(x, top), QPoint(x + windowWidth - 1, bottom));
}

int tabWidth(int tabWidgetWidth, int tabCount)
{
    return tabCount > 0 ? tabWidgetWidth / tabCount : tabWidgetWidth;
}

} // namespace WindowLayout
