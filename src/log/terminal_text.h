// SPDX-License-Identifier: GPL-3.0-or-later
// Text from outside (file contents, source descriptions a local client may set, paths) made safe
// for a terminal: no byte of it can start an escape sequence, move the cursor or cut a line.
#pragma once

#include <string>
#include <string_view>

namespace orbilux {

// `text` with every control byte (0x00-0x1F, 0x7F) written as "\xNN" (two lowercase hexadecimal
// digits) and a backslash as "\\", so that the result reads back unambiguously. Bytes from 0x80 up
// stay (CP1251 and UTF-8 letters), except the UTF-8 form of a C1 control (0xC2 0x80-0x9F: CSI,
// for one, is 0xC2 0x9B), which a UTF-8 terminal may obey: both bytes are written as "\xNN".
std::string TerminalSafe(std::string_view text);

}  // namespace orbilux
