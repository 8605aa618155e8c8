// SPDX-License-Identifier: GPL-3.0-or-later
// The "Sound and lights in step" dialog's side in the program: the setting tried and saved, the
// figure in use said in the current language, and the timing check.
//
// Threads: every method on the user-interface thread (as LightsInStepControl says).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/timing_check.h"
#include "model/lights_in_step_control.h"
#include "outputs/hold_back.h"
#include "seams/speaker_latency.h"

namespace orbilux {

class Engine;

// Language keys of the texts below (group [MainWin]).
inline constexpr const char* kHeldBackKey = "ac167";     // held back %1 ms: %2 reports %3 ms
inline constexpr const char* kByHandKey = "ac168";       // held back %1 ms, by hand
inline constexpr const char* kOwnLargerKey = "ac169";    // not held back: own %1, %2 reports %3
inline constexpr const char* kNoFigureKey = "ac170";     // held back %1 ms: no figure
inline constexpr const char* kNoSinkKey = "ac171";       // not held back: not a speaker's sound
inline constexpr const char* kBluetoothKey = "ac172";    // "the Bluetooth speaker"
inline constexpr const char* kSoundOutputKey = "ac173";  // "the sound output"
inline constexpr const char* kTooltipLineKey = "ac174";  // Lights held back %1 ms

// The figure in use and why, from the decision and what the server said; `text` gives a
// language text by key (CP1251).
std::string HoldBackText(const HoldBackDecision& decision, const SpeakerLatencyReport& report,
                         const std::function<std::string(std::string_view)>& text);
// The tray tooltip's line: empty while nothing is held back.
std::string HoldBackTooltipLine(const HoldBackDecision& decision,
                                const std::function<std::string(std::string_view)>& text);

class LightsInStep final : public LightsInStepControl {
  public:
    // source: the sound source listened to now (the check clicks into its sink).
    LightsInStep(Engine& engine, HoldBack& hold, TimingCheck& check,
                 std::function<std::string()> source);

    LightDelaySetting Saved() override;
    void Try(const LightDelaySetting& setting) override;
    void Save(const LightDelaySetting& setting) override;
    std::string InUseText() override;
    [[nodiscard]] bool StartCheck() override;
    void StopCheck() override;
    bool Checking() override;

  private:
    Engine& engine_;
    HoldBack& hold_;
    TimingCheck& check_;
    const std::function<std::string()> source_;
};

}  // namespace orbilux
