// The readers of an effects file (*.sdu): the effect names of one language and the frames of one
// named effect. The program never writes such a file.
//
// Threads: every call opens, reads and closes its own copy of the file, so the user-interface
// thread and the worker may read at the same time. LoadEffectFrames touches no shared state;
// LoadEffectNames rebuilds the EffectList and is called under the engine mutex, so the worker's
// random choice never counts a half-built list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "effects/frame_list.h"
#include "model/control_board.h"

namespace orbilux {

inline constexpr int kEffectSpeedMax = 5;  // EffectSpeedBar range 0..5, cycles a line is held

// The file's lines, byte for byte: CR, LF, CR LF and a zero byte each end a line, the end of the
// file ends the last one, and a line end at the very end starts no further line. nullopt when the
// file cannot be opened.
[[nodiscard]] std::optional<std::vector<std::string>> ReadEffectLines(const std::string& path);

// Replaces the items of the EffectList with the names that follow each line equal to `language`
// (at the end of the file that name is empty). False when the file cannot be opened; the list
// then keeps its items.
[[nodiscard]] bool LoadEffectNames(const std::string& path, const std::string& language,
                                   ControlBoard& board);

struct LoadedEffect {
    FrameList frames;              // position on the last frame, so the next step shows the first
    std::optional<int64_t> speed;  // the last "speed=" number of the blocks, not yet clamped
};

// The frames of every block opened by a line equal to `name`, in file order, and the speed of
// the last speed line inside a block. nullopt when the file cannot be opened (the caller shows
// the error box and empties the current list).
[[nodiscard]] std::optional<LoadedEffect> LoadEffectFrames(const std::string& path,
                                                           const std::string& name);

// What the EffectSpeedBar takes from a speed line. Clamping here, in 64 bits, keeps a huge
// number from wrapping when it is narrowed to the bar's int.
inline int SpeedBarValue(int64_t speed) {
    return speed < 0 ? 0 : speed > kEffectSpeedMax ? kEffectSpeedMax : static_cast<int>(speed);
}

}  // namespace orbilux
