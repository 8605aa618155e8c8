// SPDX-License-Identifier: GPL-3.0-or-later
// The order an output lays its 18 channels out in (network.dat's `Order`): forward (channel 1
// first), reverse (channel 18 first) or mirror (1 to 18 and back to 1: channel 1 at both ends,
// 18 in the middle, every channel twice). Pure.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

namespace orbilux {

enum class ChannelOrder { Forward, Reverse, Mirror };

// How often each channel is laid out: 2 mirrored, else 1.
constexpr int OrderCopies(ChannelOrder order) {
    return order == ChannelOrder::Mirror ? 2 : 1;
}

// Cells laid out forward (channel 1 first) turned into `order`, each cell `width` elements
// (1 for a dimmer slot or a channel number, 3 for an RGB pixel or slot triple). Mirror: the
// first half (the middle cell of an odd count with it) holds the channels forward, and the
// second half is made its reflection.
template <typename T>
void OrderCells(std::span<T> cells, size_t width, ChannelOrder order) {
    const size_t count = width == 0 ? 0 : cells.size() / width;
    if (order == ChannelOrder::Reverse) {
        for (size_t a = 0, b = count; a + 1 < b; ++a, --b) {
            std::swap_ranges(cells.begin() + static_cast<std::ptrdiff_t>(a * width),
                             cells.begin() + static_cast<std::ptrdiff_t>((a + 1) * width),
                             cells.begin() + static_cast<std::ptrdiff_t>((b - 1) * width));
        }
    } else if (order == ChannelOrder::Mirror) {
        for (size_t j = 0; j < count / 2; ++j) {
            std::copy_n(cells.begin() + static_cast<std::ptrdiff_t>(j * width), width,
                        cells.begin() + static_cast<std::ptrdiff_t>((count - 1 - j) * width));
        }
    }
}

// Of `count` cells in `order`, how many hold the channels forward before OrderCells.
constexpr size_t ForwardCells(size_t count, ChannelOrder order) {
    return order == ChannelOrder::Mirror ? (count + 1) / 2 : count;
}

}  // namespace orbilux
