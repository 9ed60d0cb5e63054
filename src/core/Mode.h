#pragma once

#include <QString>

#include <array>
#include <optional>

// The three list modes, in the order of their tabs. Every speech item index
// belongs to one mode: its high byte names the mode, so the main window can
// hand a finish report back to the mode that queued the item.
enum class Mode { Text = 0, Price = 1, Timer = 2 };

namespace Modes {

constexpr std::array<Mode, 3> kAll{Mode::Text, Mode::Price, Mode::Timer};

// Each mode owns the indexes [base, base + kIndexRange).
constexpr int kIndexRange = 0x01000000;
constexpr int indexBase(Mode mode)
{
    return int(mode) * kIndexRange;
}

// The mode an index belongs to; negative indexes (items nobody reports back
// to) count as text mode, indexes past the last mode as none.
std::optional<Mode> ofIndex(int index);

// The file, in the data folder, that holds the mode's list.
QString fileName(Mode mode);

// The plan-manager type of a mode ("文字模式" / "报价模式" / "定时模式") and back.
QString planTypeName(Mode mode);
std::optional<Mode> fromPlanTypeName(const QString &name);

} // namespace Modes

// Where a mode's playback stands. A timetable that was never started counts as stopped.
enum class PlayState { Stopped = 0, Playing = 1, Paused = 2 };
