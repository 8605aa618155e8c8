// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes the pictures stored in the program (PNG through libpng, JPEG through libjpeg) from
// memory into 32-bit pixels. Qt-free, so the engine's tests can check the stored pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orbilux {

struct DecodedPicture {
    int width = 0;   // pixels
    int height = 0;  // pixels
    // Row-major, top row first; each pixel 0xAARRGGBB (alpha 255 for JPEG).
    std::vector<uint32_t> argb;
};

// Any PNG colour type and depth, turned into 8-bit RGBA; nullopt for data that is not a whole PNG.
[[nodiscard]] std::optional<DecodedPicture> DecodePng(const unsigned char* data, size_t size);
// Baseline or progressive JPEG, grey or colour; nullopt for data that libjpeg rejects.
[[nodiscard]] std::optional<DecodedPicture> DecodeJpeg(const unsigned char* data, size_t size);

}  // namespace orbilux
