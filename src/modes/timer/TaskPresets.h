#pragma once

#include <QString>

// Stock announcement texts: the title presets of the task editor and the tasks
// a fresh installation starts with.
namespace TaskPresets {

constexpr int kCount = 3;

// Title and text of preset `index` (0..2); empty for any other index.
QString title(int index);
QString text(int index);

// The opening notice of the default timetable. It is not quite preset 0: it
// carries a blank after "让我们", and existing installations have it spoken
// and cached that way.
QString openingNoticeText();

} // namespace TaskPresets
