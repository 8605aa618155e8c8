// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/lpt_sink.h"

#include "model/control_ids.h"
#include "outputs/lpt_port.h"

namespace orbilux {

LptSink::LptSink(IoPorts& ports, const ControlBoard& board, std::string unavailable)
    : ports_(ports), board_(board), unavailable_(std::move(unavailable)) {}

void LptSink::Show(const LightFrame& frame) {
    const LptBytes bytes = LptBytesFor(frame.switched_on);
    WriteLptPorts(ports_, board_.Value(ids::kLptToggle) != 0, bytes.data, bytes.control);
}

void LptSink::AllOff() {
    LptAllOff(ports_);
}

SinkStatus LptSink::Status() const {
    if (!unavailable_.empty()) {
        return {SinkState::Off, unavailable_};
    }
    return {SinkState::Working, {}};
}

}  // namespace orbilux
