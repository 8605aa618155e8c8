// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as an effects file, read by both readers without a disk. The name asked for is
// one of the file's own lines (chosen by the first byte), so blocks are actually opened and
// closed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "effects/effects_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto lines = orbilux::SplitEffectLines(bytes);
    // No line holds a line end, and no line is longer than the input.
    for (const std::string& line : lines) {
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos ||
            line.size() > size) {
            std::abort();
        }
    }
    const std::string language = lines.empty() ? std::string() : lines.front();
    const auto names = orbilux::EffectNames(lines, language);
    if (names.size() > lines.size()) {
        std::abort();
    }
    std::string name;
    if (!lines.empty()) {
        name = lines[(size > 0 ? data[0] : 0) % lines.size()];
    }
    const auto effect = orbilux::EffectFrames(lines, name);
    // Every frame is a line of the file, and the position is on the last frame.
    const auto& frames = effect.frames.frames;
    if (!frames.empty() && effect.frames.position != frames.size() - 1) {
        std::abort();
    }
    if (frames.size() > lines.size()) {
        std::abort();
    }
    return 0;
}
