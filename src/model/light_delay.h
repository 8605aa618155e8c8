// SPDX-License-Identifier: GPL-3.0-or-later
// How the user wants the lights held back behind the sound: setting.dat's LightDelay ("auto" or
// milliseconds) and LightDelayTrim.
#pragma once

namespace orbilux {

// LightDelay by hand: the whole hold-back, in milliseconds.
inline constexpr int kMinLightDelayMs = 0;
inline constexpr int kMaxLightDelayMs = 2000;
// LightDelayTrim: added to the server's figure in auto, in milliseconds.
inline constexpr int kMinLightDelayTrimMs = -250;
inline constexpr int kMaxLightDelayTrimMs = 500;

struct LightDelaySetting {
    bool automatic = true;  // LightDelay = auto (the default, and what an old file means)
    int by_hand_ms = 0;     // LightDelay as a number, kMinLightDelayMs..kMaxLightDelayMs
    int trim_ms = 0;        // LightDelayTrim, kMinLightDelayTrimMs..kMaxLightDelayTrimMs
    bool operator==(const LightDelaySetting&) const = default;
};

}  // namespace orbilux
