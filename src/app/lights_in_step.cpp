// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lights_in_step.h"

#include <utility>

#include "app/engine.h"

namespace orbilux {

namespace {

// "%1".."%3" replaced by the arguments, in order.
std::string Fill(std::string pattern, std::initializer_list<std::string> args) {
    int n = 1;
    for (const std::string& arg : args) {
        const std::string mark = "%" + std::to_string(n++);
        if (const size_t at = pattern.find(mark); at != std::string::npos) {
            pattern.replace(at, mark.size(), arg);
        }
    }
    return pattern;
}

}  // namespace

std::string HoldBackText(const HoldBackDecision& d, const SpeakerLatencyReport& report,
                         const std::function<std::string(std::string_view)>& text) {
    const std::string who = text(report.bluetooth ? kBluetoothKey : kSoundOutputKey);
    const std::string hold = std::to_string(d.hold_ms);
    switch (d.reason) {
        case HoldBackReason::ByHand:
            return Fill(text(kByHandKey), {hold});
        case HoldBackReason::Speakers:
            return Fill(text(kHeldBackKey), {hold, who, std::to_string(d.speaker_ms)});
        case HoldBackReason::OwnTimeLarger:
            return Fill(text(kOwnLargerKey),
                        {std::to_string(d.own_ms), who, std::to_string(d.speaker_ms)});
        case HoldBackReason::NoFigure:
            return Fill(text(kNoFigureKey), {hold});
        case HoldBackReason::NoSink:
            break;
    }
    return text(kNoSinkKey);
}

std::string HoldBackTooltipLine(const HoldBackDecision& d,
                                const std::function<std::string(std::string_view)>& text) {
    return d.hold_ms > 0 ? Fill(text(kTooltipLineKey), {std::to_string(d.hold_ms)}) : std::string();
}

LightsInStep::LightsInStep(Engine& engine, HoldBack& hold, TimingCheck& check,
                           std::function<std::string()> source)
    : engine_(engine), hold_(hold), check_(check), source_(std::move(source)) {}

LightDelaySetting LightsInStep::Saved() {
    return engine_.SavedLightDelay();
}

void LightsInStep::Try(const LightDelaySetting& setting) {
    hold_.SetSetting(setting);
}

void LightsInStep::Save(const LightDelaySetting& setting) {
    hold_.SetSetting(setting);
    engine_.SaveLightDelaySetting(setting);
}

std::string LightsInStep::InUseText() {
    return HoldBackText(hold_.Decision(), hold_.Report(),
                        [this](std::string_view key) { return engine_.LanguageText(key); });
}

bool LightsInStep::StartCheck() {
    return check_.Start(source_());
}

void LightsInStep::StopCheck() {
    check_.Stop();
}

bool LightsInStep::Checking() {
    (void)check_.StopIfOver();  // the dialog asks twice a second: no check outlives its time
    return check_.Current() != TimingCheck::State::Idle;
}

}  // namespace orbilux
