// The parallel-port lamps of channels 4..15: the data byte, then the control byte.
//
// Threads: the worker writes every cycle, the user-interface thread writes the final all-off at
// shutdown; the caller serialises the two (engine mutex plus ShutdownFlag) so LptAllOff is last.
#pragma once

#include "seams/io_ports.h"

namespace orbilux {

inline constexpr int kLptDataOff = 0;
inline constexpr int kLptControlOff = 11;  // bits 0, 1, 3 set: Strobe, AutoFd, SelectIn pins low

// enabled (LptToggle on): lpt_data (0..255) to 888, then lpt_control (0..15) to 890; otherwise
// 0 and 11.
void WriteLptPorts(IoPorts& ports, bool enabled, int lpt_data, int lpt_control);
// 0 to 888, then 11 to 890.
void LptAllOff(IoPorts& ports);

}  // namespace orbilux
