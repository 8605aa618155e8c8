// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 1251 (Windows Cyrillic), the 8-bit code page of the program's texts, to and from
// UTF-8. Only the Qt layer and the rich-text reader convert; the engine keeps the bytes.
#pragma once

#include <string>
#include <string_view>

namespace orbilux {

// U+FFFD for the one byte that code page 1251 leaves undefined (0x98).
inline constexpr char32_t kReplacementChar = 0xFFFD;

// The Unicode code point of one CP1251 byte.
char32_t Cp1251ToCodePoint(unsigned char byte);
// The CP1251 byte of a code point; '?' for a code point the code page cannot hold.
char Cp1251FromCodePoint(char32_t cp);

// Appends `cp` as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

std::string Cp1251ToUtf8(std::string_view text);
// Malformed UTF-8 and characters without a CP1251 byte each become '?'.
std::string Utf8ToCp1251(std::string_view text);

}  // namespace orbilux
