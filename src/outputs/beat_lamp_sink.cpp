// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/beat_lamp_sink.h"

#include "model/control_ids.h"

namespace orbilux {

BeatLampSink::BeatLampSink(BeatLamps& leds, const ControlBoard& board, std::string unavailable)
    : leds_(leds), board_(board), unavailable_(std::move(unavailable)) {}

void BeatLampSink::Show(const LightFrame& frame) {
    Lamps now;
    now.enabled = board_.Value(ids::kKeyboardToggle) != 0;
    if (now.enabled) {
        for (size_t t = 0; t < now.flags.size(); ++t) {
            now.flags[t] = frame.analysis.beats[t] ? 1 : 0;
        }
    }
    now.generation = leds_.Generation();
    // BeatLamps itself sets only the lamps whose flag changed; unchanged beats need no wake-up.
    if (any_shown_ && now == shown_) {
        return;
    }
    any_shown_ = true;
    shown_ = now;
    (void)sender_.Latch([&] { latch_ = now; });
}

SinkStatus BeatLampSink::Status() const {
    if (!unavailable_.empty()) {
        return {SinkState::Off, unavailable_};
    }
    const LampStatus lamps = leds_.Status();
    switch (lamps.access) {
        case LampAccess::Ok:
            break;
        case LampAccess::NoLamps:
            return {SinkState::Off, lamps.reason};
        case LampAccess::Denied:
            return {SinkState::Off, "the lamps cannot be driven: " + lamps.reason};
    }
    return {SinkState::Working, {}};
}

}  // namespace orbilux
