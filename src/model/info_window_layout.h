// SPDX-License-Identifier: GPL-3.0-or-later
// Sizes and places of the four information windows, in pixels of their client areas: a picture
// on the left, the text on the right (not in the wiring window, whose picture is the text) and an
// OK button.
#pragma once

#include "model/control_ids.h"
#include "model/geometry.h"

namespace orbilux {

struct InfoWindowLayout {
    int width = 0;
    int height = 0;
    Rect picture;
    Rect text;  // zero size: no text view
    Rect ok;
};

inline constexpr InfoWindowLayout kTextWindowLayout{500, 347, Rect{6, 6, 160, 305},
                                                    Rect{172, 6, 322, 335}, Rect{46, 317, 80, 24}};
inline constexpr InfoWindowLayout kWiringWindowLayout{332, 644, Rect{6, 6, 320, 602}, Rect{},
                                                      Rect{246, 614, 80, 24}};

// Window 1..3 (authors, help, history) shows a text; window 4 the wiring diagram.
constexpr const InfoWindowLayout& InfoLayout(int window_id) {
    return window_id == ids::kWiringWindow ? kWiringWindowLayout : kTextWindowLayout;
}

}  // namespace orbilux
