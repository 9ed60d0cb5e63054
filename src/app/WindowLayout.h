#pragma once

#include <QRect>

// Geometry rules of the main window, kept apart from the widgets
// so they can be tested without a screen.
namespace WindowLayout {

// The main window keeps its width, is centred horizontally, starts at y = 30
// and ends 21 pixels above the bottom of the available area.
QRect placement(const QRect &available, int windowWidth);

// Width of each tab so that the tabs share the tab widget's full width.
int tabWidth(int tabWidgetWidth, int tabCount);

} // namespace WindowLayout
