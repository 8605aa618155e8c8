#include "outputs/keyboard_sink.h"

#include "model/control_ids.h"

namespace orbilux {

KeyboardSink::KeyboardSink(KeyboardLeds& leds, const ControlBoard& board, std::string unavailable)
    : leds_(leds), board_(board), unavailable_(std::move(unavailable)) {}

void KeyboardSink::Show(const LightFrame& frame) {
    const auto& beats = frame.analysis.beats;
    leds_.DriveKeyboardLamps(board_.Value(ids::kKeyboardToggle) != 0, beats[0] ? 1 : 0,
                             beats[1] ? 1 : 0, beats[2] ? 1 : 0);
}

SinkStatus KeyboardSink::Status() const {
    if (!unavailable_.empty()) {
        return {SinkState::Off, unavailable_};
    }
    return {SinkState::Working, {}};
}

}  // namespace orbilux
