#include "outputs/keyboard_sink.h"

#include "model/control_ids.h"

namespace orbilux {

KeyboardSink::KeyboardSink(KeyboardLeds& leds, const ControlBoard& board, std::string unavailable)
    : leds_(leds), board_(board), unavailable_(std::move(unavailable)) {}

void KeyboardSink::Show(const LightFrame& frame) {
    leds_.DriveKeyboardLamps(board_.Value(ids::kKeyboardToggle) != 0, frame.tones[0] ? 1 : 0,
                             frame.tones[1] ? 1 : 0, frame.tones[2] ? 1 : 0);
}

SinkStatus KeyboardSink::Status() const {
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
