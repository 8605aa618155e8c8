// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/indicator_canvas.h"

#include <cmath>

namespace orbilux {

namespace {

void Expand(const IndicatorRows& rows, IndicatorPicture* out) {
    for (int row = 0; row < kIndicatorHeight; ++row) {
        for (int x = 0; x < kIndicatorWidth; ++x) {
            (*out)[static_cast<size_t>(row * kIndicatorWidth + x)] = rows[static_cast<size_t>(row)];
        }
    }
}

}  // namespace

IndicatorCanvas::IndicatorCanvas() = default;

void IndicatorCanvas::FillRows(int first, int last, uint32_t color) {
    if (first < 0) {
        first = 0;
    }
    if (last > kIndicatorHeight - 1) {
        last = kIndicatorHeight - 1;
    }
    for (int row = first; row <= last; ++row) {
        canvas_[static_cast<size_t>(row)] = color;
    }
}

void IndicatorCanvas::Show(int n) {
    const size_t i = static_cast<size_t>(n - 1);
    drawn_[i] = canvas_;
    ++drawn_version_;
    if (held_) {
        return;
    }
    std::lock_guard lock(pictures_mutex_);
    shown_[i] = canvas_;
    ++versions_[i];
}

std::shared_ptr<const IndicatorPictures> IndicatorCanvas::Drawn() {
    if (!drawn_copy_ || drawn_copy_version_ != drawn_version_) {
        drawn_copy_ = std::make_shared<const IndicatorPictures>(drawn_);
        drawn_copy_version_ = drawn_version_;
    }
    return drawn_copy_;
}

void IndicatorCanvas::ShowPictures(const IndicatorPictures& pictures) {
    std::lock_guard lock(pictures_mutex_);
    for (size_t i = 0; i < shown_.size(); ++i) {
        if (shown_[i] != pictures[i]) {
            shown_[i] = pictures[i];
            ++versions_[i];
        }
    }
}

void IndicatorCanvas::DrawLamp(int channel, int state) {
    if (channel < 0 || channel > kChannelCount) {
        return;
    }
    DrawLampIn(channel,
               (state == 1) ? colors.lamps[static_cast<size_t>(channel)] : colors.lamps[0]);
}

void IndicatorCanvas::DrawLampIn(int channel, uint32_t color) {
    if (channel < 0 || channel > kChannelCount) {
        return;
    }
    FillRows(0, 14, color);
    FillRows(0, 4, colors.br_led);
    FillRows(15, 19, colors.br_led);
    if (channel == 0) {
        for (int n = 1; n <= kChannelCount; ++n) {
            Show(n);
        }
    } else {
        current_band = channel - 1;
        Show(channel);
    }
}

void IndicatorCanvas::DrawBandBar(float* band_levels) {
    const int b = current_band;
    FillRows(20, 79, colors.bk_spectr);
    if (band_levels[b] > 30.0f) {
        band_levels[b] = 30.0f;
    }
    // Halves go to the even neighbour (the default rounding mode).
    const int d = static_cast<int>(std::nearbyint(band_levels[b] * 2.0f));
    if (d > 0) {
        FillRows(80 - d, 79, colors.spectr);
    }
    for (int i = 0; i <= 21; ++i) {
        const int row = 80 - 3 * i;
        if (row < kIndicatorHeight) {
            FillRows(row, row, colors.gd_spectr);
        }
    }
    Show(b + 1);
}

void IndicatorCanvas::ClearIndicators(float* band_levels) {
    for (int b = 0; b < kChannelCount; ++b) {
        current_band = b;
        band_levels[b] = 0.0f;
        DrawBandBar(band_levels);
    }
}

bool IndicatorCanvas::CopyIfChanged(int n, uint64_t* version, IndicatorPicture* out) const {
    std::lock_guard lock(pictures_mutex_);
    const size_t i = static_cast<size_t>(n - 1);
    if (versions_[i] == *version) {
        return false;
    }
    Expand(shown_[i], out);
    *version = versions_[i];
    return true;
}

IndicatorPicture IndicatorCanvas::Shown(int n) const {
    IndicatorPicture out;
    std::lock_guard lock(pictures_mutex_);
    Expand(shown_[static_cast<size_t>(n - 1)], &out);
    return out;
}

}  // namespace orbilux
