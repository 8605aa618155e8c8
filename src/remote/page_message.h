// SPDX-License-Identifier: GPL-3.0-or-later
// What a page asks, read from one WebSocket text message: a word and, for a choice, a number,
// separated by one space ("next mode", "preset 3", "source -1"). Anything else is malformed and
// closes that page's socket. Pure, Qt-free.
#pragma once

#include <optional>
#include <string_view>

namespace orbilux::remote {

struct PageRequest {
    enum class Kind { kNextPreset, kNextMode, kNextEffect, kPreset, kMode, kEffect, kSource };
    Kind kind = Kind::kNextPreset;
    int number = 0;  // the list index for a choice, -1..9999 (-1: the default source only)
    bool operator==(const PageRequest&) const = default;
};

// Nothing for a malformed message: an unknown word, a missing, extra or out-of-range number,
// any other byte.
[[nodiscard]] std::optional<PageRequest> ReadPageMessage(std::string_view message);

}  // namespace orbilux::remote
