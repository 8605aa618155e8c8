// SPDX-License-Identifier: GPL-3.0-or-later
#include "effects/effect_player.h"

#include <cstdint>
#include <limits>
#include <string_view>

#include "settings/number_from_text.h"

namespace orbilux {

namespace {

constexpr std::string_view kDelayPrefix = "delay=";

int ClampToInt(int64_t v) {
    constexpr int64_t lo = std::numeric_limits<int>::min();
    constexpr int64_t hi = std::numeric_limits<int>::max();
    return static_cast<int>(v < lo ? lo : v > hi ? hi : v);
}

}  // namespace

void PlayerStep(PlayerCounters& counters, FrameList& list, int speed, ChannelBank& bank) {
    if (counters.delay_countdown >= 1) {
        --counters.delay_countdown;
        return;
    }
    if (counters.speed_countdown != 0) {
        --counters.speed_countdown;
        return;
    }
    if (list.frames.empty()) {
        return;
    }
    // A negative speed would never count back to 0.
    counters.speed_countdown = speed < 0 ? 0 : speed;
    list.position = list.position + 1 >= list.frames.size() ? 0 : list.position + 1;
    const std::string& line = list.frames[list.position];
    if (line.starts_with(kDelayPrefix)) {
        counters.delay_countdown =
            ClampToInt(NumberFromText(std::string_view(line).substr(kDelayPrefix.size())));
        return;
    }
    for (int i = 1; i <= kChannelCount; ++i) {
        const size_t at = static_cast<size_t>(i - 1);
        bank.Set(i, at < line.size() && line[at] == '1' ? 1 : 0);
    }
}

int ChooseRandomItem(PlayerCounters& counters, int selection, int item_count,
                     RandomSource& random) {
    if (selection + 1 != item_count || counters.repick_counter != 0 || item_count < 3) {
        return -1;
    }
    const int item = random.Next(item_count - 3) + 1;
    counters.repick_counter = kRepickCycles;
    return item;
}

}  // namespace orbilux
