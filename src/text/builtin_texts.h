// SPDX-License-Identifier: GPL-3.0-or-later
// Built-in interface texts (CP1251 bytes) and the texts that no language file changes.
#pragma once

#include <string_view>
#include <vector>

namespace orbilux {

// The built-in text of a language key ("ac", "ac1".."ac241"); empty for a key the program does not
// read (ac22..ac33) or does not know.
std::string_view BuiltinText(std::string_view key);

// The keys the program reads, in table order.
const std::vector<std::string_view>& LanguageKeys();

namespace texts {
inline constexpr std::string_view kWindowTitle = "Orbilux";
inline constexpr std::string_view kTrayTooltip = "Orbilux";
inline constexpr std::string_view kLptCaption = "LPT";
inline constexpr std::string_view kExpandCaption = "<     >";
inline constexpr std::string_view kMidThresholdCaption = "0";
inline constexpr std::string_view kUsbOn = "USBON";
inline constexpr std::string_view kUsbOff = "USBOFF";
inline constexpr std::string_view kVersion = "v.2.14";
inline constexpr std::string_view kMakerCaption = "Orbilux lights";
inline constexpr std::string_view kOk = "OK";
inline constexpr std::string_view kLoadFileTip =
    "\xC7\xE0\xE3\xF0\xF3\xE7\xE8\xF2\xFC \xF4\xE0\xE9\xEB";  // Загрузить файл
inline constexpr std::string_view kEffectSpeedTip =
    "\xD1\xEA\xEE\xF0\xEE\xF1\xF2\xFC \xFD\xF4\xF4\xE5\xEA\xF2\xEE\xE2";  // Скорость эффектов
inline constexpr std::string_view kParallelLibrary = " inpout32.dll";
// Default text of numeric settings read as text: it reads as the number 0.
inline constexpr std::string_view kNo = "\xCD\xE5\xF2";  // Нет
}  // namespace texts

// Colours are red + 256 * green + 65536 * blue.
constexpr unsigned Rgb(unsigned r, unsigned g, unsigned b) {
    return r + 256u * g + 65536u * b;
}

}  // namespace orbilux
