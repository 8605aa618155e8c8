// SPDX-License-Identifier: GPL-3.0-or-later
// The window's USB status caption, written from the controller sink's status.
#pragma once

#include "model/control_board.h"
#include "outputs/light_sink.h"

namespace orbilux {

// "USBON" in green while the controller works, "USBOFF" in red otherwise.
void ShowUsbStatus(ControlBoard& board, const SinkStatus& status);

}  // namespace orbilux
