// SPDX-License-Identifier: GPL-3.0-or-later
// The frames of the current effect.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orbilux {

// Threads: the one current list is guarded by the engine mutex; a new list is built apart (no
// lock) and swapped in under it, so the player never sees a load half done.
struct FrameList {
    std::vector<std::string> frames;  // EffectFrame lines exactly as read
    size_t position = 0;              // current line; after a load the last one
};

}  // namespace orbilux
