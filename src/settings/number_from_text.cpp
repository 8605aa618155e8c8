// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/number_from_text.h"

namespace orbilux {

namespace {

int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    }
    return v < base ? v : -1;
}

}  // namespace

int64_t NumberFromText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && text[i] == '%') {
        base = 2;
        ++i;
    }
    // Unsigned arithmetic, so that a hostile run of digits wraps instead of overflowing.
    uint64_t result = 0;
    for (; i < text.size(); ++i) {
        const int d = DigitValue(text[i], base);
        if (d < 0) {
            break;
        }
        result = result * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    if (negative) {
        result = 0 - result;
    }
    return static_cast<int64_t>(result);
}

}  // namespace orbilux
