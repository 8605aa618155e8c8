// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/lpt_port.h"

namespace orbilux {

void WriteLptPorts(IoPorts& ports, bool enabled, int lpt_data, int lpt_control) {
    if (!enabled) {
        LptAllOff(ports);
        return;
    }
    ports.Write(kLptDataPort, static_cast<uint8_t>(lpt_data));
    ports.Write(kLptControlPort, static_cast<uint8_t>(lpt_control));
}

LptBytes LptBytesFor(uint32_t switched_on) {
    LptBytes bytes;
    for (const LptLine& line : kLptLines) {
        if ((switched_on & (1u << line.channel)) == 0) {
            continue;
        }
        int& reg = line.control ? bytes.control : bytes.data;
        if (line.inverted) {
            reg &= ~(1 << line.bit);
        } else {
            reg |= 1 << line.bit;
        }
    }
    return bytes;
}

void LptAllOff(IoPorts& ports) {
    ports.Write(kLptDataPort, static_cast<uint8_t>(kLptDataOff));
    ports.Write(kLptControlPort, static_cast<uint8_t>(kLptControlOff));
}

}  // namespace orbilux
