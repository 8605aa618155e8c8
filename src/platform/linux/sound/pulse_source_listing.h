// SPDX-License-Identifier: GPL-3.0-or-later
// The sound server's sources asked once, for --list-sources: a connection of its own on a
// main loop run in the calling thread, closed before it returns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "seams/sound_input_choice.h"

namespace orbilux {

// libpulse's server argument: nullptr for its usual choice (PULSE_SERVER, then the session's).
inline const char* PulseServerOrNull(const std::string& address) {
    return address.empty() ? nullptr : address.c_str();
}

// Nothing when no server answers within `timeout_ms`.
std::optional<std::vector<SoundSource>> ListPulseSources(const std::string& server_address,
                                                         int timeout_ms);

}  // namespace orbilux
