// SPDX-License-Identifier: GPL-3.0-or-later
// What reaches the terminal: every control byte, ill-formed UTF-8 and the bidirectional controls
// escaped, UTF-8 letters kept.
#include "log/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orbilux {
namespace {

// What one byte on its own must become.
std::string Expected(int b) {
    const char* digits = "0123456789abcdef";
    if (b < 0x20 || b >= 0x7f) {  // from 0x80 up, a byte alone is no UTF-8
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
        {"cp1251 letters, no UTF-8", "\xcc\xee\xed \xb9", "\\xcc\\xee\\xed \\xb9"},
        {"raw 8-bit CSI",
         "a\x9b"
         "31mb",
         "a\\x9b31mb"},
        {"0xFF and 0xFE", "\xff\xfex", "\\xff\\xfex"},
        {"right-to-left override",
         "ab\xe2\x80\xae"
         "cd",
         "ab\\xe2\\x80\\xaecd"},
        {"embeddings and isolates", "\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9",
         "\\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
        {"neighbours of the bidi controls kept", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xaa",
         "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xaa"},
        {"four-byte letter kept", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"cut sequence, then ASCII", "\xe2\x80x", "\\xe2\\x80x"},
        {"utf-8 CSI",
         "a\xc2\x9b"
         "31mb",
         "a\\xc2\\x9b31mb"},
        {"utf-8 C1 range ends", "\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
        {"lone 0xC2 at the end", "a\xc2", "a\\xc2"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalSafe(c.in), c.out) << c.name;
    }
}

TEST(CutOutsideText, FitsOrIsCutOnACharacterWithAMark) {
    struct Case {
        std::string in;
        size_t max;
        std::string out;
    };
    const Case cases[] = {
        {"Kitchen", 7, "Kitchen"},
        {"Kitchen", 4, "Kitc...[3 bytes cut]"},
        {"ab\xd0\x9c", 3, "ab...[2 bytes cut]"},  // not half of the letter
        {"ab\xf0\x9f\x98\x80z", 5, "ab...[5 bytes cut]"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CutOutsideText(c.in, c.max), c.out) << c.in;
    }
}

}  // namespace
}  // namespace orbilux
