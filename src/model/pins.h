// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's 18 output pins, in the order of their route lists (pin n is RouteList 26 + n,
// key "OUTn"), as their labels beside the lists name them.
#pragma once

#include <array>

namespace orbilux {

inline constexpr int kPinCount = 18;

inline constexpr std::array<const char*, kPinCount> kPinLabels = {
    "PD0", "PD1", "PD3", "PD5", "PD6", "PD7", "PB0", "PB1", "PB2",
    "PB3", "PB4", "PB5", "PC0", "PC1", "PC2", "PC3", "PC4", "PC5",
};

}  // namespace orbilux
