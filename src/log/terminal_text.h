// SPDX-License-Identifier: GPL-3.0-or-later
// Text from outside (file contents, source descriptions a local client may set, paths) made safe
// for a terminal: no byte of it can start an escape sequence, move the cursor or cut a line.
#pragma once

#include <string>
#include <string_view>

namespace orbilux {

// `text` with every control byte (0x00-0x1F, 0x7F) written as "\xNN" (two lowercase hexadecimal
// digits) and a backslash as "\\", so that the result reads back unambiguously. Well-formed UTF-8
// stays, except the forms of a C1 control (U+0080-U+009F: CSI, for one, is 0xC2 0x9B) and of the
// bidirectional controls (U+202A-U+202E, U+2066-U+2069), whose bytes are each written as "\xNN";
// so is every byte of ill-formed UTF-8 (a raw 0x9B, 0xFF, a CP1251 letter).
std::string TerminalSafe(std::string_view text);

// Longest outside text (a device's name or version) that a line shows whole, in bytes.
inline constexpr size_t kOutsideTextMaxBytes = 80;

// `text` when it fits in `max_bytes`; else its first bytes up to `max_bytes` (not splitting a
// UTF-8 sequence) and "...[N bytes cut]". Not escaped: the log, or TerminalSafe, does that.
std::string CutOutsideText(std::string_view text, size_t max_bytes = kOutsideTextMaxBytes);

}  // namespace orbilux
