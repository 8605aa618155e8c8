// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace orbilux {
namespace {

// glibc's own CP1251 converter, as an independent reference for the table.
std::string IconvToUtf8(unsigned char byte, bool* ok) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* ip = in;
    char* op = out;
    size_t il = 1;
    size_t ol = sizeof out;
    *ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1);
    iconv_close(cd);
    return std::string(out, static_cast<size_t>(op - out));
}

TEST(Cp1251, EveryByteMatchesTheSystemConverter) {
    for (int b = 0; b < 256; ++b) {
        bool ok = false;
        const std::string expected = IconvToUtf8(static_cast<unsigned char>(b), &ok);
        const std::string got = Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
        if (b == 0x98) {
            EXPECT_FALSE(ok) << "the system converter knows 0x98";
            EXPECT_EQ(got, "\xEF\xBF\xBD");  // U+FFFD
            continue;
        }
        ASSERT_TRUE(ok) << "byte " << b;
        EXPECT_EQ(got, expected) << "byte " << b;
    }
}

TEST(Cp1251, EveryDefinedByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        if (b != 0x98) {
            all += static_cast<char>(b);
        }
    }
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(Cp1251, KnownTexts) {
    // "Режим", "Ёё", "№", "€"
    EXPECT_EQ(Cp1251ToUtf8("\xD0\xE5\xE6\xE8\xEC"), "Режим");
    EXPECT_EQ(Utf8ToCp1251("Ёё №€"), "\xA8\xB8 \xB9\x88");
}

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::string cp1251;
};

TEST(Cp1251, CharactersWithoutAByteAndBrokenUtf8BecomeQuestionMarks) {
    const Utf8Case cases[] = {
        {"latin with accent", "caf\xC3\xA9", "caf?"},
        {"cjk", "\xE4\xB8\xAD", "?"},
        {"emoji", "a\xF0\x9F\x98\x80z", "a?z"},
        {"lone continuation", "a\x80z", "a?z"},
        {"cut sequence at end", "a\xD0", "a?"},
        {"cut sequence before ascii", "\xD0z", "?z"},
        {"overlong slash", "\xC0\xAF", "?"},
        {"surrogate", "\xED\xA0\x80", "?"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "?"},
        {"invalid lead", "\xFF\xFE", "??"},
        {"replacement char has no byte", "\xEF\xBF\xBD", "?"},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.name;
    }
}

}  // namespace
}  // namespace orbilux
