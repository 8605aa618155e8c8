// SPDX-License-Identifier: GPL-3.0-or-later
// Positions and rectangles, in pixels.
#pragma once

namespace orbilux {

struct Point {
    int x = 0;
    int y = 0;
};

// A control's place in its window's client area: left, top, width, height.
struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

}  // namespace orbilux
