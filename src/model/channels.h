// SPDX-License-Identifier: GPL-3.0-or-later
// How many light channels there are: one per frequency band, indicator and route list.
#pragma once

namespace orbilux {

inline constexpr int kChannelCount = 18;

}  // namespace orbilux
