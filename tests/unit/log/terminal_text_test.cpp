// SPDX-License-Identifier: GPL-3.0-or-later
// What reaches the terminal: every control byte escaped, letters of CP1251 and UTF-8 kept.
#include "log/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orbilux {
namespace {

// What one byte on its own must become.
std::string Expected(int b) {
    const char* digits = "0123456789abcdef";
    if (b < 0x20 || b == 0x7f) {
        return std::string("\\x") + digits[b / 16] + digits[b % 16];
    }
    if (b == '\\') {
        return "\\\\";
    }
    return std::string(1, static_cast<char>(b));
}

TEST(TerminalSafe, EveryByteAlone) {
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(TerminalSafe(std::string(1, static_cast<char>(b))), Expected(b)) << "byte " << b;
    }
}

TEST(TerminalSafe, Texts) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "sound: recording from null.monitor", "sound: recording from null.monitor"},
        {"colour change", "Monitor \x1b[31mred\x1b[0m", "Monitor \\x1b[31mred\\x1b[0m"},
        {"nul and bell", std::string("a\0b\x07", 4), "a\\x00b\\x07"},
        {"line breaks and tab", "one\r\ntwo\tthree", "one\\x0d\\x0atwo\\x09three"},
        {"delete", "x\x7fy", "x\\x7fy"},
        {"backslash before x", "C:\\x41", "C:\\\\x41"},
        {"escaped text escaped again", "\\x1b", "\\\\x1b"},
        {"utf-8 letters", "\xd0\x9c\xd0\xbe\xd0\xbd\xd0\xb8\xd1\x82\xd0\xbe\xd1\x80 \xc2\xb0",
         "\xd0\x9c\xd0\xbe\xd0\xbd\xd0\xb8\xd1\x82\xd0\xbe\xd1\x80 \xc2\xb0"},
        {"cp1251 letters", "\xcc\xee\xed\xe8\xf2\xee\xf0 \xb9 \x85",
         "\xcc\xee\xed\xe8\xf2\xee\xf0 \xb9 \x85"},
        {"utf-8 CSI",
         "a\xc2\x9b"
         "31mb",
         "a\\xc2\\x9b31mb"},
        {"utf-8 C1 range ends", "\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
        {"lone 0xC2 at the end", "a\xc2", "a\xc2"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalSafe(c.in), c.out) << c.name;
    }
}

}  // namespace
}  // namespace orbilux
