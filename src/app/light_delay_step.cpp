// SPDX-License-Identifier: GPL-3.0-or-later
// The lights' hold-back as the engine sees it: the program's time from capture to frame,
// measured each cycle (the hold-back adds the analysis's rise to it), the timing check's flash,
// and LightDelay in setting.dat.
#include <cstdlib>

#include "app/engine.h"
#include "outputs/hold_back.h"
#include "settings/settings_store.h"

namespace orbilux {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;  // red + 256 * green + 65536 * blue

}  // namespace

void Engine::HoldBackStep(LightFrame& frame) {
    HoldBack* hold = outputs_.hold_back;
    if (hold == nullptr) {
        return;
    }
    if (const std::optional<uint64_t> sound = seams_.audio.NewestSoundMs();
        sound && frame.time_ms >= *sound) {
        hold->AddOwnTime(static_cast<int>(frame.time_ms - *sound));
    }
    // The figure follows the server, the setting and the own time: every sink takes it as it
    // changes, before this frame is shown.
    const HoldBackDecision d = hold->Decision();
    if (d.hold_ms != applied_hold_back_ms_ &&
        (d.reason == HoldBackReason::ByHand ||
         std::abs(d.hold_ms - applied_hold_back_ms_) >= kAutoHoldBackStepMs)) {
        SetHoldBack(d.hold_ms);
        seams_.log.Info("lights: held back " + std::to_string(d.hold_ms) + " ms");
        applied_hold_back_ms_ = d.hold_ms;
    }
    // The flash rides in the frame made when the click was heard at the monitor, so the clock
    // holds it back with the lights (at most one cycle, 50 ms, late).
    const bool flash = hold->FlashDue(frame.time_ms);
    if (flash) {
        uint32_t all = 0;
        for (int n = 1; n <= kChannelCount; ++n) {
            frame.bank[static_cast<size_t>(n)] = 1;
            all |= 1u << n;
        }
        frame.switched_on = all;
        frame.lit_colors.fill(kWhite);
    }
    // The indicators flash with the lights and then show the channels again.
    if (flash != flash_drawn_) {
        const int band = canvas_.current_band;
        for (int n = 1; n <= kChannelCount; ++n) {
            if (flash) {
                canvas_.DrawLampIn(n, kWhite);
            } else {
                canvas_.DrawLamp(n, state_.bank.Entries()[static_cast<size_t>(n)]);
            }
        }
        canvas_.current_band = band;
        flash_drawn_ = flash;
    }
}

LightDelaySetting Engine::SavedLightDelay() {
    std::lock_guard lock(mutex_);
    return state_.values.light_delay;
}

void Engine::SaveLightDelaySetting(const LightDelaySetting& setting) {
    // Under the engine mutex, so the worker has setting.dat not open meanwhile.
    std::lock_guard lock(mutex_);
    state_.values.light_delay = setting;
    SaveLightDelay(ui_pref_, setting);
}

RemoteSetting Engine::SavedRemote() {
    std::lock_guard lock(mutex_);
    return state_.values.remote;
}

void Engine::SaveRemoteSetting(const RemoteSetting& setting) {
    std::lock_guard lock(mutex_);
    state_.values.remote = setting;
    SaveRemote(ui_pref_, setting);
}

}  // namespace orbilux
