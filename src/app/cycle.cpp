// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis cycle: one pass in its fixed order, and the hot keys (with the worker's commands)
// at its end.
#include <algorithm>
#include <tuple>

#include "app/engine.h"
#include "app/hot_keys.h"
#include "effects/effects_file.h"
#include "model/control_ids.h"
#include "model/modes.h"
#include "settings/file_names.h"
#include "settings/settings_store.h"

namespace orbilux {

void Engine::RunCycle() {
    Lock lock(mutex_);
    EngineState& s = state_;
    ++s.cycle;
    // 1. Counters.
    if (s.modes.sound_hold > 0) {
        --s.modes.sound_hold;
    }
    CountRepickDown(s.player);
    // 2, 3. Level and spectrum.
    // Sound sync's earlier analysis costs a second transform: only while a sink sends it.
    earlier_wanted_ = std::any_of(outputs_.sinks.begin(), outputs_.sinks.end(),
                                  [](const LightSink* k) { return k->WantsEarlierAnalysis(); });
    s.modes.input_level =
        earlier_wanted_ ? spectrum_.Read(seams_.audio, spectrum_buffer_.data(), kEarlierHopSamples,
                                         &earlier_level_, earlier_buffer_.data())
                        : spectrum_.Read(seams_.audio, spectrum_buffer_.data());
    // 4. Bands.
    s.analyzer.ComputeBands(spectrum_buffer_.data());
    // 5. Silence gate.
    const bool silent = s.analyzer.Silent();
    const int mode = s.values.cmu_mode;
    if (!silent) {
        s.analyzer.NormalizeSound(s.gain, mode);
        s.modes.sound_flag = 1;
    } else {
        s.analyzer.SilenceTones();
        for (int b = 0; b < kChannelCount; ++b) {
            canvas_.current_band = b;
            s.analyzer.bands[static_cast<size_t>(b)] = 0.0f;
            if (s.modes.sound_flag == 1) {
                canvas_.DrawBandBar(s.analyzer.bands.data());
            }
        }
        if (mode == kModeManual && s.values.thresholds_loaded == 0) {
            (void)LoadThresholds(worker_pref_, board_, s.values);
        }
        if (mode != kModeManual && s.modes.sound_flag == 1) {
            SetThresholds(0);
        }
        s.modes.sound_flag = 0;
    }
    // 6. Port reset.
    s.bank.ResetPortBytes();
    // 7. Hold blackout.
    if (silent && s.modes.sound_hold != 0) {
        s.bank.Set(0, 0);
    }
    // 8. ARU period.
    const int aru = board_.Value(ids::kAruBar);
    s.values.aru = aru;
    // 9. Mode rule.
    if (!silent) {
        ApplyModeRule(mode, aru, s.modes, s.analyzer, board_, s.bank, canvas_, seams_.random);
    }
    // 10. Random effect choice.
    const int pick = ChooseRandomItem(s.player, s.values.effect_selection,
                                      board_.ItemCount(ids::kEffectList), seams_.random);
    if (pick >= 0 && !LoadEffect(board_.ItemText(ids::kEffectList, pick), true)) {
        const ActionError error = EffectsError();
        lock.unlock();
        ShowBox(error, true);
        lock.lock();
    }
    // 11. Effect step.
    if ((silent || s.values.cmu_mode == kModeNone) && s.modes.sound_hold == 0) {
        PlayerStep(s.player, s.frames, board_.Value(ids::kEffectSpeedBar), s.bank);
    }
    // 12. Tone beats.
    s.analyzer.UpdateBeats();
    // 13-15. Outputs, tested under the same lock the final all-off writes take.
    if (Stage() < Lifecycle::ShuttingDown) {
        ShowOnSinks();
    }
    // 16. Gain for the next cycle.
    s.gain = board_.Value(ids::kLevelBar);
    s.values.level = s.gain;
    // 17. Hot keys.
    HotKeys(lock);
}

static_assert(Spectrum::kBinCount == kSpectrumBinCount);
static_assert(std::tuple_size_v<decltype(ToneLevels::flag)> == kToneCount);

void Engine::ShowOnSinks() {
    const EngineState& s = state_;
    LightFrame& frame = frame_;  // every field set below; the spectrum's room kept
    frame.bank = s.bank.Entries();
    frame.switched_on = s.bank.SwitchedOn();
    for (int n = 1; n <= kChannelCount; ++n) {
        frame.lit_colors[static_cast<size_t>(n - 1)] = canvas_.colors.lamps[static_cast<size_t>(n)];
    }
    // Every frame: a sink tells a change itself (the controller sends them only then).
    frame.brightness = board_.Value(ids::kBrightnessBar);
    frame.step = board_.Value(ids::kStepBar);
    frame.time_ms = seams_.monotonic_ms();
    frame.cycle = s.cycle;
    AnalysisView& a = frame.analysis;
    std::copy_n(s.analyzer.bands.begin(), kChannelCount, a.bands.begin());
    a.input_level = s.modes.input_level;
    for (size_t t = 0; t < a.beats.size(); ++t) {
        a.beats[t] = s.analyzer.tones.flag[t] != 0;
    }
    a.spectrum.assign(spectrum_buffer_.begin(), spectrum_buffer_.begin() + Spectrum::kBinCount);
    if (earlier_wanted_) {
        a.earlier_input_level = earlier_level_;
        a.earlier_spectrum.assign(earlier_buffer_.begin(), earlier_buffer_.end());
    } else {
        a.earlier_input_level = -1;
        a.earlier_spectrum.clear();
    }
    HoldBackStep(frame);
    for (LightSink* sink : outputs_.sinks) {
        sink->Show(frame);
    }
    HandIndicatorsOver();
    // Only what the snapshot reads: the clock keeps a copy of each frame it holds.
    channels_frame_.bank = frame.bank;
    channels_frame_.lit_colors = frame.lit_colors;
    channels_frame_.time_ms = frame.time_ms;
    channels_frame_.cycle = frame.cycle;
    channels_frame_.analysis.input_level = frame.analysis.input_level;
    channels_out_->Show(channels_frame_);
}

void Engine::HandIndicatorsOver() {
    if (outputs_.indicators == nullptr || canvas_.DrawnVersion() == indicators_handed_ ||
        Stage() >= Lifecycle::ShuttingDown) {
        return;
    }
    // Only what the indicators need: the clock keeps a copy of each frame it holds.
    indicator_frame_.time_ms = seams_.monotonic_ms();
    indicator_frame_.cycle = state_.cycle;
    indicator_frame_.indicators = canvas_.Drawn();
    indicators_handed_ = canvas_.DrawnVersion();
    outputs_.indicators->Show(indicator_frame_);
    indicator_frame_.indicators.reset();
}

void Engine::HotKeys(Lock& lock) {
    // The key read takes in the X connection's queued events: without the engine mutex.
    lock.unlock();
    const HotKeyPresses keys = key_repeat_.Step(ReadHotKeys(seams_.keys));
    lock.lock();
    // The keys post the commands any thread may post, and they run here, after those posted
    // before them.
    if (keys.f6) {
        Post(commands::NextPreset{});
    }
    if (keys.f7) {
        Post(commands::NextMode{});
    }
    if (keys.f8) {
        Post(commands::NextEffect{});
    }
    RunWorkerCommands(lock);
    // A hot key's drawing goes out now, behind this cycle's frame, not with the next one.
    HandIndicatorsOver();
}

}  // namespace orbilux
