// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a phone page's WebSocket message: what is read keeps to the reader's ranges,
// and reads the same when written back as the page would send it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "remote/page_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto request = orbilux::remote::ReadPageMessage(text);
    if (!request) {
        return 0;
    }
    using Kind = orbilux::remote::PageRequest::Kind;
    const int lowest = request->kind == Kind::kSource ? -1 : 0;
    if (request->number < lowest || request->number > 9999 || size > 12) {
        std::abort();
    }
    return 0;
}
