// SPDX-License-Identifier: GPL-3.0-or-later
// What the network output tests build their cases from: an entry of a protocol with its
// defaults, and a frame with some channels lit in colours that tell every slot's origin, at full
// brightness and switching at once (Step 255), made at 50 ms a cycle.
#pragma once

#include <initializer_list>
#include <string>

#include "model/network_output.h"
#include "outputs/light_sink.h"

namespace orbilux::test {

inline NetworkOutputConfig Output(NetProtocol p, std::string host = "192.0.2.7",
                                  int universe = -1) {
    NetworkOutputConfig c;
    c.protocol = p;
    c.protocol_text = std::string(ProtocolText(p));
    c.host = std::move(host);
    c.port = DefaultPort(p);
    c.universe = universe >= 0 ? universe : DefaultUniverse(p);
    c.start = DefaultStart(p);
    return c;
}

inline LightFrame Frame(uint64_t cycle, std::initializer_list<int> lit, int brightness = 15,
                        int step = 255) {
    LightFrame f;
    f.cycle = cycle;
    f.time_ms = cycle * 50;
    f.brightness = brightness;
    f.step = step;
    for (int ch : lit) {
        f.bank[static_cast<size_t>(ch)] = 1;
    }
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        // red = channel, green = 2 * channel, blue = 3 * channel: every slot tells its origin
        f.lit_colors[static_cast<size_t>(ch - 1)] =
            static_cast<uint32_t>(ch + 256 * 2 * ch + 65536 * 3 * ch);
    }
    return f;
}

}  // namespace orbilux::test
