// SPDX-License-Identifier: GPL-3.0-or-later
// What a WLED says of itself in its JSON API (GET /json/info): name, version, LED count, and what
// its audio-reactive usermod says of sound sync. Pure: no I/O; reads any JSON, depth-bounded, and
// keeps only those.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/network_output.h"

namespace orbilux {

inline constexpr uint16_t kWledHttpPort = 80;
inline constexpr const char* kWledInfoPath = "/json/info";

struct WledInfo {
    std::string name;     // "name"
    std::string version;  // "ver"
    int leds = 0;         // "leds": {"count": ...}, 0..1000000
    // "u" (the usermods' lines of the info page): "AudioReactive" is there when the build has
    // the audio-reactive usermod, and "UDP Sound Sync" only while it is enabled, its first item
    // "off", "send mode" or "receive mode".
    AudioSync audio_sync = AudioSync::NoUsermod;
    bool operator==(const WledInfo&) const = default;
};

// None unless `json` is one JSON object with at least "leds"."count" or "ver".
std::optional<WledInfo> ParseWledInfo(std::string_view json);

}  // namespace orbilux
