// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a WLED's JSON info reply: what is read must keep to the reader's promises
// (a count within its range, texts no longer than the reply itself).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "network/wled_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    const auto info = orbilux::ParseWledInfo(json);
    if (info && (info->leds < 0 || info->leds > 1000000 || info->name.size() > size ||
                 info->version.size() > size)) {
        std::abort();
    }
    return 0;
}
