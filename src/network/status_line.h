// SPDX-License-Identifier: GPL-3.0-or-later
// The English lines a device's answer ends up in: an output's status for the log (the wording of
// model/network_status_words.h, which the dialog shows in the language's texts), a found light
// for --find-lights. What a device said may hold any byte, so it goes through TerminalSafe.
#pragma once

#include <string>

#include "model/found_lights.h"
#include "model/network_output.h"

namespace orbilux {

// The whole status: "nothing listens on port 4049", "sending to Kitchen (WLED 0.14.4, 60 LEDs);
// the strip has 60 LEDs; 54 are lit", "sending to node Stage-DMX", "sending (no answer from the
// device)".
std::string StatusLine(const NetworkOutputReport& report);
// "DDP<TAB>192.0.2.2<TAB>Kitchen (WLED 0.14.4, 60 LEDs: 3 a channel, 6 left dark)" or
// "Art-Net<TAB>192.0.2.2<TAB>Stage-DMX (universe 0)".
std::string ListingLine(const FoundLight& light);

}  // namespace orbilux
