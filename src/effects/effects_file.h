// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of an effects file (*.sdu): the effect names of one language and the frames of one
// named effect. The program never writes such a file.
//
// Threads: every call reads the file afresh through the file system, so the user-interface
// thread and the worker may read at the same time. LoadEffectFrames touches no shared state;
// LoadEffectNames rebuilds the EffectList and is called under the engine mutex, so the worker's
// random choice never counts a half-built list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "effects/frame_list.h"
#include "model/control_board.h"
#include "seams/file_system.h"

namespace orbilux {

inline constexpr int kEffectSpeedMax = 5;  // EffectSpeedBar range 0..5, cycles a line is held

// The file's lines, byte for byte: CR, LF, CR LF and a zero byte each end a line, the end of the
// file ends the last one, and a line end at the very end starts no further line. A UTF-8
// byte-order mark at the start is skipped.
std::vector<std::string> SplitEffectLines(std::string_view bytes);
// The names that follow each line equal to `language` (at the end of the file that name is
// empty).
std::vector<std::string> EffectNames(const std::vector<std::string>& lines,
                                     const std::string& language);

struct LoadedEffect {
    FrameList frames;              // position on the last frame, so the next step shows the first
    std::optional<int64_t> speed;  // the last "speed=" number of the blocks, not yet clamped
};

// The frames of every block opened by a line equal to `name`, in file order, and the speed of
// the last speed line inside a block.
LoadedEffect EffectFrames(const std::vector<std::string>& lines, const std::string& name);

// The lines of the file at `path`, through the one read (regular files up to kMaxFileBytes);
// nullopt when it cannot be read.
[[nodiscard]] std::optional<std::vector<std::string>> ReadEffectLines(FileSystem& files,
                                                                      const std::string& path);

// Replaces the items of the EffectList with the file's names for `language`. False when the file
// cannot be read; the list then keeps its items.
[[nodiscard]] bool LoadEffectNames(FileSystem& files, const std::string& path,
                                   const std::string& language, ControlBoard& board);

// The frames of `name` in the file. nullopt when the file cannot be read (the caller shows the
// error box and empties the current list).
[[nodiscard]] std::optional<LoadedEffect> LoadEffectFrames(FileSystem& files,
                                                           const std::string& path,
                                                           const std::string& name);

// What the EffectSpeedBar takes from a speed line. Clamping here, in 64 bits, keeps a huge
// number from wrapping when it is narrowed to the bar's int.
inline int SpeedBarValue(int64_t speed) {
    return speed < 0 ? 0 : speed > kEffectSpeedMax ? kEffectSpeedMax : static_cast<int>(speed);
}

}  // namespace orbilux
