// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's construction and the procedures that handlers and the cycle share.
#include "app/engine.h"

#include <chrono>

#include "app/network_setup.h"
#include "model/control_ids.h"
#include "model/modes.h"
#include "settings/file_names.h"
#include "settings/settings_store.h"

namespace orbilux {

uint64_t SteadyMilliseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

Engine::Engine(Seams seams, Outputs outputs, ControlBoard& board, IndicatorCanvas& canvas,
               std::string program_folder)
    : seams_(std::move(seams)),
      outputs_(std::move(outputs)),
      board_(board),
      canvas_(canvas),
      program_folder_(std::move(program_folder)),
      state_(board_, canvas_),
      spectrum_buffer_(Spectrum::kBinCount + 1, 0.0f),
      earlier_buffer_(Spectrum::kBinCount, 0.0f) {
    if (outputs_.clock != nullptr) {
        // A held frame reaches its sink as the cycle's did: under the engine mutex.
        outputs_.clock->GuardShowsWith(&mutex_);
        channels_out_ = &outputs_.clock->Add(published_channels_);
    }
}

Engine::~Engine() {
    StopWorker();
    // Its thread shows held frames under our mutex: never after it is gone.
    if (outputs_.clock != nullptr) {
        outputs_.clock->Stop();
    }
}

std::string Engine::EffectFile() const {
    return BareFileName(state_.values.effect_file_name);
}

MenuTexts Engine::CurrentMenuTexts() const {
    std::lock_guard lock(mutex_);
    const LangTable& lang = state_.lang;
    MenuTexts t;
    t.show = lang.Text("ac");
    t.hide = lang.Text("ac1");
    t.help = lang.Text("ac2");
    t.settings = lang.Text("ac3");
    t.wiring = lang.Text("ac4");
    t.history = lang.Text("ac5");
    t.about = lang.Text("ac6");
    t.exit = lang.Text("ac7");
    t.network_lights = lang.Text("ac62");
    t.sound_input = lang.Text("ac58");
    t.default_source = lang.Text("ac59");
    t.sound_on = lang.Text("ac60");
    t.sound_off = lang.Text("ac61");
    return t;
}

void Engine::SetHoldBack(int64_t ms) {
    if (outputs_.clock != nullptr) {
        outputs_.clock->SetHoldBack(ms);
    }
    if (outputs_.network_lights != nullptr) {
        outputs_.network_lights->SetHoldBack(ms);
    }
}

std::string Engine::LanguageText(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return state_.lang.Text(key);
}

void Engine::ShowKeyboardLampAccess() {
    const LampStatus lamps = outputs_.keyboard.Status();
    if (lamps.access != LampAccess::Denied) {
        return;  // the language's own tooltip stays
    }
    board_.SetTooltip(ids::kKeyboardToggle, state_.lang.Text("ac39") + "\n" +
                                                state_.lang.Text("ac98") + "\n" + lamps.reason);
}

void Engine::SetThresholds(int value) {
    for (int n = 1; n <= kChannelCount; ++n) {
        board_.SetValue(ids::ThresholdBarId(n), value);
    }
}

void Engine::ClearIndicators() {
    canvas_.ClearIndicators(state_.analyzer.bands.data());
}

void Engine::ChangeMode(PrefFile& pref) {
    SettingsValues& v = state_.values;
    state_.bank.Set(0, 0);
    if (v.cmu_mode == kModeManual) {
        if (v.thresholds_loaded == 0) {
            (void)LoadThresholds(pref, board_, v);
        }
    } else {
        SetThresholds(0);
    }
    if (v.thresholds_loaded == 1) {
        SaveThresholds(pref, board_, v);
        v.thresholds_loaded = 0;
    }
    ClearIndicators();
}

void Engine::ChangePreset(PrefFile& pref) {
    SettingsValues& v = state_.values;
    SavePreset(pref, board_, v);
    v.preset_name = BareFileName(board_.Text(ids::kPresetList));
    (void)LoadPreset(pref, board_, v);
    files_.Preload({EffectFile()});  // the preset may name another one, which the cycle reads
    if (v.cmu_mode != kModeManual) {
        SetThresholds(0);
    } else {
        (void)LoadThresholds(pref, board_, v);
    }
    state_.bank.Set(0, 0);
    ClearIndicators();
}

}  // namespace orbilux
