#pragma once

#include <QRect>

// Geometry and routing rules of the main window, kept apart from the widgets
// so they can be tested without a screen.
namespace WindowLayout {

// Speech item index bases: the high byte of an index names the mode.
constexpr int kTextBase = 0x00000000;
constexpr int kPriceBase = 0x01000000;
constexpr int kTimerBase = 0x02000000;
constexpr int kRangeEnd = 0x03000000;

enum class ReportTarget { Text, Price, Timer, None };

// Which mode a finish report belongs to; negative indexes go to text mode.
ReportTarget routeFinishReport(int index);

// The main window keeps its width, is centred horizontally, starts at y = 30
// and ends 21 pixels above the bottom of the available area.
QRect placement(const QRect &available, int windowWidth);

// Width of each tab so that the tabs share the tab widget's full width.
int tabWidth(int tabWidgetWidth, int tabCount);

}  // namespace WindowLayout
