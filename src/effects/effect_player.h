// SPDX-License-Identifier: GPL-3.0-or-later
// The effect player: steps through the current effect's frames at the chosen speed, and picks a
// random effect every 70 cycles while the last item of the EffectList is chosen.
#pragma once

#include "effects/frame_list.h"
#include "outputs/channel_bank.h"
#include "seams/random_source.h"

namespace orbilux {

inline constexpr int kRepickCycles = 70;  // cycles between two random effect choices

struct PlayerCounters {       // guarded by the engine mutex
    int repick_counter = 0;   // RepickCounter, cycles, 0..70
    int speed_countdown = 0;  // SpeedCountdown, cycles, 0..5
    int delay_countdown = 0;  // DelayCountdown, cycles; any int, only 1 or more holds the player
};

// The worker's first step of a cycle: RepickCounter runs down by 1 while it is above 0.
inline void CountRepickDown(PlayerCounters& counters) {
    if (counters.repick_counter > 0) {
        --counters.repick_counter;
    }
}

// One player step with `speed` the EffectSpeedBar value (0..5): a running pause or speed wait
// counts down; otherwise the next line is read and held for `speed` more cycles, a "delay=N" line
// also starts a pause of N cycles, a frame sets channels 1..18 from its characters 1..18.
// An empty list leaves the channels and the position as they are; the countdowns still run out,
// and once they have, the first line of the next loaded effect is read at the very next step.
void PlayerStep(PlayerCounters& counters, FrameList& list, int speed, ChannelBank& bank);

// The random choice: when `selection` is the last of `item_count` items and repick_counter is 0,
// draws item 1..n-2 (r = random.Next(n - 3) + 1), sets repick_counter to 70 and returns the index
// to load; otherwise -1. Fewer than three items: nothing (-1), the counter untouched.
[[nodiscard]] int ChooseRandomItem(PlayerCounters& counters, int selection, int item_count,
                                   RandomSource& random);

}  // namespace orbilux
