// SPDX-License-Identifier: GPL-3.0-or-later
// The rule by which the program turns the text of a setting into an integer.
#pragma once

#include <cstdint>
#include <string_view>

namespace orbilux {

// Leading spaces and tabs skipped, one optional sign, then decimal digits, or hexadecimal digits
// after "$", or binary digits after "%", up to the first other character. No digits give 0, so
// any text that does not begin with a number reads as 0. Results past 64 bits wrap around.
int64_t NumberFromText(std::string_view text);

}  // namespace orbilux
