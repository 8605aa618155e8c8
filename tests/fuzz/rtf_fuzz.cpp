// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the RTF reader: no crash, no leak, no hang, and what comes out is
// well-formed UTF-8 inside the fixed frame, never much bigger than what went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/rtf_reader.h"

namespace {

bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t len = b < 0x80           ? 1
                     : (b >> 5) == 0x6  ? 2
                     : (b >> 4) == 0xE  ? 3
                     : (b >> 3) == 0x1E ? 4
                                        : 0;
        if (len == 0 || i + len > s.size()) {
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += len;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string html = orbilux::RtfToHtml(in);
    const std::string_view head = "<html><body style=\"white-space:pre-wrap\">";
    const std::string_view tail = "</body></html>";
    if (html.compare(0, head.size(), head) != 0 ||
        html.compare(html.size() - tail.size(), tail.size(), tail) != 0) {
        std::abort();
    }
    if (!ValidUtf8(html) || html.find('\0') != std::string::npos) {
        std::abort();
    }
    // A control word of a few bytes yields at most one styled span or paragraph.
    if (html.size() > 100 * (size + 1)) {
        std::abort();
    }
    return 0;
}
