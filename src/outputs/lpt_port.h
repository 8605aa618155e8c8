// SPDX-License-Identifier: GPL-3.0-or-later
// The parallel-port lamps of channels 4..15: the data byte, then the control byte.
//
// Threads: the worker writes every cycle, the user-interface thread writes the final all-off at
// shutdown; the caller serialises the two (engine mutex plus ShutdownFlag) so LptAllOff is last.
#pragma once

#include <array>
#include <cstdint>

#include "seams/io_ports.h"

namespace orbilux {

inline constexpr int kLptDataOff = 0;
inline constexpr int kLptControlOff = 11;  // bits 0, 1, 3 set: Strobe, AutoFd, SelectIn pins low

// Which port line lights channel 4..15. The control register's bits 0, 1 and 3 drive inverted
// pins, so lighting one clears its bit; bit 2 is set to light.
struct LptLine {
    int channel;
    bool control;  // false: data register
    int bit;
    bool inverted;
};
inline constexpr std::array<LptLine, 12> kLptLines = {{
    {4, false, 0, false},
    {5, false, 1, false},
    {6, false, 2, false},
    {7, false, 3, false},
    {8, false, 4, false},
    {9, false, 5, false},
    {10, false, 6, false},
    {11, false, 7, false},
    {12, true, 0, true},
    {13, true, 1, true},
    {14, true, 2, false},
    {15, true, 3, true},
}};

struct LptBytes {
    int data = kLptDataOff;        // 0..255, to 888
    int control = kLptControlOff;  // 0..15, to 890
    bool operator==(const LptBytes&) const = default;
};

// The two bytes for the channels switched on in this cycle (bit n of `switched_on` is channel
// n, as ChannelBank::SwitchedOn gives them). Channels without a line are left out.
LptBytes LptBytesFor(uint32_t switched_on);

// enabled (LptToggle on): lpt_data (0..255) to 888, then lpt_control (0..15) to 890; otherwise
// 0 and 11.
void WriteLptPorts(IoPorts& ports, bool enabled, int lpt_data, int lpt_control);
// 0 to 888, then 11 to 890.
void LptAllOff(IoPorts& ports);

}  // namespace orbilux
